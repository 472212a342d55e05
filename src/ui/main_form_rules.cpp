/*
 * Holds the main window's rules as plain functions over plain data, so they can be checked without
 * widgets: which commands exist and when each is enabled, what each list column shows and how wide
 * it is, where the toolbar buttons go, and where the window opens. Each list column is a caption,
 * a width share and a text function. MainRow_Texts runs one row through all of these functions.
 * MainRows_StatusChanges compares the rows' statuses with a copy the caller keeps between calls.
 * MainRows_Remove edits the file list itself and returns the row to select next.
 */
#include "ui/main_form_rules.h"
#include "foundation/os_utils.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "foundation/string_utils.h"
#include "profiles/profile_persistence.h"
#include "ui/ad_zones.h"
#include "workflow/batch_view.h"
#include "workflow/input_file_list.h"

namespace {

// MainAction_Info looks up this table by the action's numeric value, so each entry must sit at the
// position of its id. An empty caption or shortcut means the action has none.
constexpr std::array<main_action_info, main_action_count> kActions{{
    {main_action::input_open, "actInputOpen", "Open", "Ctrl+O"},
    {main_action::input_delete_selected, "actInputDeleteSelected", "Remove", "Del"},
    {main_action::input_delete_menu, "actInputDeleteMenu", "", "Shift+Del"},
    {main_action::convert, "actConvert", "Convert", "F9"},
    {main_action::stop, "actStop", "Stop", "Esc"},
    {main_action::exit, "actExit", "Exit", "Alt+X"},
    {main_action::input_play, "actInputPlay", "Play Input File", "Alt+P"},
    {main_action::input_explore, "actInputExplore", "Explore Input Folder", "Alt+E"},
    {main_action::input_adjust, "actInputAdjust", "Adjust input file", "Alt+A"},
    {main_action::output_play, "actOutputPlay", "Play Converted File", "Ctrl+Alt+P"},
    {main_action::output_explore, "actOutputExplore", "Explore Output Folder", "Ctrl+Alt+E"},
    {main_action::move_up, "actMoveUp", "Move Up", "Alt+Up"},
    {main_action::move_down, "actMoveDown", "Move Down", "Alt+Down"},
    {main_action::select_all, "actSelectAll", "Select All", "Ctrl+A"},
    {main_action::hide_progress, "actHideProgress", "Hide This Panel", "Ctrl+H"},
    {main_action::buy_beer, "actBuyBeer", "Buy us a beer", ""},
    {main_action::tutorials, "actTutorials", "Tutorials", "F1"},
    {main_action::home_page, "actHomePage", "Home Page", ""},
    {main_action::settings, "actSettings", "Settings...", ""},
    {main_action::about, "actAbout", "App Info...", ""},
    {main_action::screenshot_1024x768, "actScreenshot_1024x768", "actScreenshot_1024x768",
     "Ctrl+Shift+F1"},
    {main_action::screenshot_1280x720, "actScreenshot_1280x720", "", "Ctrl+Shift+F2"},
    {main_action::pause, "actPause", "Pause", "Pause"},
    {main_action::input_open_folder, "actInputOpenFolder", "Add Folder...", "Ctrl+Shift+O"},
    {main_action::program_menu, "actProgramMenu", "", "F10"},
    {main_action::list_menu, "actListMenu", "", "Shift+F10"},
    {main_action::why_failed, "actWhyFailed", "Why did this fail?", "Alt+W"},
}};

// "-- NOT SUPPORTED --" for a stream the encoder cannot decode, "no video"/"no audio" for none.
std::string MissingStream(bool present, const char* none) {
  return present ? "-- NOT SUPPORTED --" : none;
}

// The row of the file being opened shows its name and that it is opening; this elsewhere.
const std::string kBlank = " ";

// With no file, the row is the one still being opened, so its name comes from the `opening` path.
// The two cases are indented by one and two spaces.
std::string InputFileText(const main_row_source& row) {
  if (!row.file) return " " + FileNamePart(std::string(row.opening));
  return "  " + FileNamePart(row.file->input_path);
}

std::string DurationText(const main_row_source& row) {
  if (!row.file) return kBlank;
  const file_item& f = *row.file;
  // A file whose length the encoder could not tell (learnt while it converts).
  std::string text =
      f.file_duration_sec > 0 ? Duration_ToText(f.SelectedLength(), false) : "unknown length";
  // " (sel)" is added when the selected length differs from the whole length by more than 1e-6 s.
  // For example, a 120 s file with 60 s selected shows its length followed by " (sel)".
  if (std::fabs(f.SelectedLength() - f.file_duration_sec) > 1e-6) text += " (sel)";
  return text;
}

std::string VideoFormatText(const main_row_source& row) {
  if (!row.file) return kBlank;
  const media_video& v = row.file->video_info();
  // A stream that is present but unsupported shows "-- NOT SUPPORTED --"; an absent stream shows
  // "no video".
  if (!v.present || !v.supported) return MissingStream(v.present, "no video");
  return v.codec_name + ",  " + IntText(v.width) + "x" + IntText(v.height) + ",  " +
         Float_ToStr(v.fps, 2, true) + " fps";
}

std::string AudioFormatText(const main_row_source& row) {
  if (!row.file) return kBlank;
  const media_audio& a = row.file->audio_info();
  if (!a.present || !a.supported) return MissingStream(a.present, "no audio");
  return a.codec_name + ",  " + Ffmpeg_AudioFormatText(a.sample_rate, a.channels);
}

std::string OutputNameText(const main_row_source& row) {
  // A file with no output path yet shows a blank cell, not an empty one.
  if (!row.file || row.file->output_path.empty()) return kBlank;
  return FileNamePart(row.file->output_path);
}

std::string OutputSizeText(const main_row_source& row) {
  // A size of zero or less (nothing written yet) shows blank.
  if (!row.file || row.output_size <= 0) return kBlank;
  return "     " + Size_ToText(row.output_size);
}

std::string StatusText(const main_row_source& row) {
  if (!row.file) return "OPENING";
  std::string text(FileStatus_Text(row.file->status));
  // The percentage is floored and shown only while converting with a progress of 0 or more. For
  // example, 0.456 shows "45%", and a negative progress shows no percentage.
  if (row.progress >= 0 && row.file->status == status_converting)
    text += " " + IntText(static_cast<long long>(std::floor(row.progress * 100))) + "%";
  return text;
}

// A share is the column's percent of the width left after the narrow columns; share 0 marks a
// narrow column. The nonzero shares add up to 100. Column 0 becomes the row's caption and the rest
// fill the cells in order.
constexpr auto kColumns = std::to_array<main_column>({
    {.caption = "Input File", .share = 32, .text = InputFileText},
    {.caption = "Duration", .share = 0, .text = DurationText},
    {.caption = "Input Video Format", .share = 17, .text = VideoFormatText},
    {.caption = "Input Audio Format", .share = 16, .text = AudioFormatText},
    {.caption = "Output File Name", .share = 25, .text = OutputNameText},
    {.caption = "Output Size", .share = 10, .text = OutputSizeText},
    {.caption = "Status", .share = 0, .text = StatusText, .status_tip = true},
});
static_assert(kColumns.size() == main_column_count, "main_column_count counts kColumns");

}  // namespace

const std::array<main_action_info, main_action_count>& MainAction_Table() {
  return kActions;
}

const main_action_info& MainAction_Info(main_action id) {
  return kActions[static_cast<std::size_t>(id)];
}

// The actions not listed here (exit, settings, menus and the like) are always enabled. Explore
// Input Folder and Why did this fail? also work while a batch runs.
bool MainAction_Enabled(main_action id, const main_state& s) {
  const bool idle = s.mode == window_mode_idle;
  const bool has_rows = s.count > 0;
  const bool selected = s.current >= 0 && s.current < s.count;
  switch (id) {
    case main_action::input_open:
    case main_action::input_open_folder:
      return idle;
    case main_action::input_delete_selected:
    case main_action::convert:
      return idle && has_rows;
    case main_action::stop:
      return s.mode == window_mode_adding || s.mode == window_mode_converting;
    case main_action::pause:
      return s.mode == window_mode_converting;
    case main_action::input_play:
    case main_action::input_adjust:
      return idle && selected;
    case main_action::input_explore:
      return selected;
    case main_action::output_play:
      return idle && selected && s.current_has_output;
    case main_action::move_up:
      return idle && has_rows && !s.first_selected;
    case main_action::move_down:
      return idle && has_rows && !s.last_selected;
    case main_action::hide_progress:
      return idle;
    case main_action::why_failed:
      return selected && s.current_failed;
    default:
      return true;
  }
}

// Turns a size in pixels at 96 ppi into pixels at `ppi`, truncating and never below 1. For
// example, 40 at 144 ppi gives 60.
int Main_Scaled(int n, int ppi) {
  return std::max(1, n * ppi / 96);
}

const std::array<main_column, main_column_count>& MainColumns() {
  return kColumns;
}

// Worked example at 96 ppi with 1000 pixels: narrow = min(200, 120) = 120. That leaves rest = 1000
// − 40 − 2·120 = 720, which gives input 230, video 122, audio 115, output 180 and size 72.
// Negative client widths count as 0.
std::array<int, main_column_count> MainColumns_Widths(int client_width, int ppi) {
  const int cw = std::max(0, client_width);
  const int narrow = std::max(0, std::min(cw * 20 / 100, Main_Scaled(120, ppi)));
  // What the narrow columns and 40 pixels for the frame leave over, shared by the others.
  int rest = cw - Main_Scaled(40, ppi);
  for (const main_column& c : kColumns)
    if (c.share == 0) rest -= narrow;
  rest = std::max(0, rest);
  std::array<int, main_column_count> widths{};
  for (std::size_t i = 0; i < kColumns.size(); ++i)
    widths[i] = kColumns[i].share == 0 ? narrow : rest * kColumns[i].share / 100;
  return widths;
}

// Five slots are placed from the left and three are anchored to the right edge. Each is (x,
// width), with widths between 1 and 110. For example, a 1000-pixel toolbar gives (910/8 = 113),
// clamped to 110. The left slots are then at 10, 130, 250, 370 and 490, and the right slots at
// 640, 760 and 880.
std::array<toolbar_slot, 8> MainToolbar_Slots(int toolbar_width) {
  constexpr int kMargin = 10, kGap = 10, kWide = 110, kLeft = 5;
  // Eight buttons, six gaps inside the groups, one between them at the least, two margins.
  const int width = std::clamp((toolbar_width - 2 * kMargin - 7 * kGap) / 8, 1, kWide);
  std::array<toolbar_slot, 8> slots{};
  for (int i = 0; i < kLeft; ++i)
    slots[static_cast<std::size_t>(i)] = {kMargin + i * (width + kGap), width};
  for (int i = 7; i >= kLeft; --i)
    slots[static_cast<std::size_t>(i)] = {
        toolbar_width - kMargin - (8 - i) * width - (7 - i) * kGap, width};
  return slots;
}

// The window takes 70% of the work area, at least 1024×600 but never more than the area, and is
// centred. For example, 1920×1080 gives 1344×756 at left+288, top+162.
main_bounds MainWindow_InitialBounds(int area_left, int area_top, int area_width, int area_height) {
  int w = std::min(std::max(area_width * 70 / 100, 1024), area_width);
  int h = std::min(std::max(area_height * 70 / 100, 600), area_height);
  return {area_left + (area_width - w) / 2, area_top + (area_height - h) / 2, w, h};
}

// Returns an empty row until the list is ready or when the index is negative. An index past the
// last file is the row being opened: it gets icon 2 and no file. When a merge is chosen, every row
// shows the merge item's output size.
main_row MainRow_Texts(const file_list& files, int index, const std::string& opening,
                       bool merge_chosen, const file_item& merge_item, bool ready,
                       double progress) {
  main_row row;
  if (!ready || index < 0) return row;
  main_row_source source;
  source.opening = opening;
  if (index < files.Count()) {
    const file_item& f = files.Item(index);
    source.file = &f;
    source.output_size = merge_chosen ? merge_item.output_size : f.output_size;
    source.progress = progress;
    row.icon = f.media_kind;
  } else {
    row.icon = 2;
  }
  row.caption = kColumns[0].text(source);
  for (std::size_t i = 1; i < kColumns.size(); ++i) row.cells[i - 1] = kColumns[i].text(source);
  // The tooltip is filled only for failed or interrupted files; every other row gets an empty one.
  row.status_tip = MainRow_FailureReason(files, index);
  return row;
}

std::string MainRow_FailureReason(const file_list& files, int index) {
  if (index < 0 || index >= files.Count()) return {};
  const file_item& f = files.Item(index);
  if (f.status == status_error) return FailedFile_Reason(f);
  if (f.status == status_interrupted) return f.reason;
  return {};
}

std::string MainRow_FailureText(const file_list& files, int index) {
  const std::string reason = MainRow_FailureReason(files, index);
  if (reason.empty()) return {};
  return files.Item(index).input_path + "\r\n\r\n" + reason;
}

// `last` holds the statuses from the previous call. When the row count has changed, the rows are
// treated as renumbered: nothing is reported and `last` is simply resynchronised. Otherwise the
// function returns the rows whose status differs and updates `last`.
std::vector<int> MainRows_StatusChanges(const file_list& files, std::vector<int>& last) {
  std::vector<int> changed;
  const auto count = static_cast<std::size_t>(files.Count());
  const bool renumbered = last.size() != count;
  last.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const int status = files.Item(static_cast<int>(i)).status;
    if (!renumbered && last[i] != status) changed.push_back(static_cast<int>(i));
    last[i] = status;
  }
  return changed;
}

int MainRows_Clamp(int row, int count) {
  if (count <= 0) return -1;
  return std::clamp(row, 0, count - 1);
}

int MainRows_Remove(file_list& files, main_removal kind,
                    const std::function<bool(int)>& is_selected, int current) {
  if (kind == main_removal::all) {
    files.Clear();
  } else {
    // Deleting from the end keeps the indices not yet visited valid. Selected mode with no
    // `is_selected` removes nothing. Any kind other than selected or all removes the done rows.
    for (int i = files.Count() - 1; i >= 0; --i) {
      const int s = files.Item(i).status;
      const bool remove = kind == main_removal::selected
                              ? is_selected && is_selected(i)
                              : s == status_done || s == status_done_earlier;
      if (remove) files.DeleteRange(i, 1);
    }
  }
  // The current row is clamped into the shortened list, or becomes -1 when the list is empty.
  return MainRows_Clamp(current, files.Count());
}

// Returns an empty view when the point lies outside every zone.
std::string_view AdZone_LinkAt(int x, int y) {
  const int zone = AdZone_IndexAt(x, y);
  return zone < 0 ? std::string_view() : art_ad_zones[static_cast<std::size_t>(zone)].link_id;
}

// Centres the picture in the box. The offsets are negative when the picture is larger than the
// box.
void AdZone_Origin(int box_w, int box_h, int pic_w, int pic_h, int& x, int& y) {
  x = (box_w - pic_w) / 2;
  y = (box_h - pic_h) / 2;
}
