#pragma once
// The main window's rules that need no window: the commands with their captions, shortcuts and
// enablement, the columns of the file list with their widths and texts, the initial bounds,
// removing rows with the current row kept in range, and the click zones of the advertisement
// picture. TfrmMain only shows what these compute and forwards the user's commands.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class file_list;
class file_item;

enum class main_action : int {
  input_open,
  input_delete_selected,
  input_delete_menu,
  convert,
  stop,
  exit,
  input_play,
  input_explore,
  input_adjust,
  output_play,
  output_explore,
  move_up,
  move_down,
  select_all,
  hide_progress,
  buy_beer,
  tutorials,
  home_page,
  settings,
  about,
  screenshot_1024x768,
  screenshot_1280x720,
  pause,
  input_open_folder,
  // Keys for what only the mouse reached: the arrow of Exit, the list's context menu, and why
  // the current file failed.
  program_menu,
  list_menu,
  why_failed,
};
inline constexpr int main_action_count = 27;

struct main_action_info {
  main_action id;
  std::string_view name;      // the action's object name
  std::string_view caption;   // empty: none
  std::string_view shortcut;  // in the portable key text ("Ctrl+Alt+P"); empty: none
};

// Every command of the window, in the order of main_action.
const std::array<main_action_info, main_action_count>& MainAction_Table();
const main_action_info& MainAction_Info(main_action id);

// What the enablement of the commands depends on.
struct main_state {
  int mode = 2;      // window mode: 0 adding, 1 converting, 2 idle
  int count = 0;     // files in the list
  int current = -1;  // the current row; a row is selected when it lies within the rows
  bool first_selected = false;
  bool last_selected = false;
  bool current_has_output = false;  // the current row's file has an output path
  bool current_failed = false;      // the current row's file failed or was stopped, with a reason
};

bool MainAction_Enabled(main_action id, const main_state& state);

// n pixels at 96 pixels per inch on a screen of `ppi`: n * ppi / 96, at least 1.
int Main_Scaled(int n, int ppi);

// What the texts of a row of the file list are made of.
struct main_row_source {
  const file_item* file = nullptr;  // null for the row of the file being opened
  std::string_view opening;         // the path of the file being opened
  std::int64_t output_size = 0;     // the size the row shows (the merged file's while merging)
  double progress = -1;             // the row's own share done (0..1), or negative for none
};

// A column of the file list: its caption, its width, and the text a row shows in it.
struct main_column {
  std::string_view caption;
  // The percent of the width the narrow columns leave over (the shares add up to 100); 0 for a
  // narrow column: a fifth of the list, at most 120 pixels at 96 PPI.
  int share = 0;
  std::string (*text)(const main_row_source& row) = nullptr;
  bool status_tip = false;  // why the row's file failed shows as this column's tooltip
};

inline constexpr int main_column_count = 7;
// The columns of the file list, from left to right.
const std::array<main_column, main_column_count>& MainColumns();

// Column widths in the column order for a list client width.
std::array<int, main_column_count> MainColumns_Widths(int client_width, int ppi);

// The toolbar's eight big buttons (Open, Remove, Convert, Stop, Pause on the left from x 10;
// Tutorials, the beer link and Exit anchored right): 110 wide with gaps of 10 in a toolbar of
// the design width or wider. A narrower toolbar narrows every button alike, so that each stays
// whole and reachable down to the window's minimum width.
struct toolbar_slot {
  int x = 0, width = 0;
  bool operator==(const toolbar_slot&) const = default;
};
std::array<toolbar_slot, 8> MainToolbar_Slots(int toolbar_width);

struct main_bounds {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const main_bounds&) const = default;
};
// 70 % of the work area, at least 1024 x 600, at most the work area, centred on it.
main_bounds MainWindow_InitialBounds(int area_left, int area_top, int area_width, int area_height);

// One row of the file list as the list view shows it.
struct main_row {
  int icon = -1;        // 0 video file, 1 audio file, 2 being opened
  std::string caption;  // the first column's text
  std::array<std::string, main_column_count - 1> cells;  // the further columns' texts
  std::string status_tip;  // why the file failed or was stopped; empty otherwise
};

// Why row `index` failed or was stopped, or empty when it did neither (or has no reason).
std::string MainRow_FailureReason(const file_list& files, int index);
// The message "Why did this fail?" shows for row `index`: the file, then its reason.
std::string MainRow_FailureText(const file_list& files, int index);

// Row `index` of the list: a file's row, or at and beyond the file count the file being opened
// (`opening` is its path). Nothing while the window is not ready. While merging is chosen every
// row shows the merge item's output size. `progress` (0..1, or negative for none) is the row's
// own share done, shown beside its status while several files convert at once.
main_row MainRow_Texts(const file_list& files, int index, const std::string& opening,
                       bool merge_chosen, const file_item& merge_item, bool ready = true,
                       double progress = -1);

enum class main_removal { selected, converted, all };
// Deletes the rows the removal command names (from the last to the first; `is_selected` tells
// the selected rows) and returns the current row for the new count: the old one, clamped.
int MainRows_Remove(file_list& files, main_removal kind,
                    const std::function<bool(int)>& is_selected, int current);
// The rows whose status differs from `last` (the statuses seen the time before, by row), which
// then takes the current ones. When the count changed the rows were renumbered: nothing is
// reported, `last` starts afresh.
std::vector<int> MainRows_StatusChanges(const file_list& files, std::vector<int>& last);
// A row number clamped to 0 .. count - 1; -1 when there are no rows.
int MainRows_Clamp(int row, int count);

// The picture's click zones, relative to its top-left corner as drawn: the link id of the first
// zone holding the point, or empty.
std::string_view AdZone_LinkAt(int x, int y);
// Where a picture of pic_w x pic_h is drawn centred in a box of box_w x box_h.
void AdZone_Origin(int box_w, int box_h, int pic_w, int pic_h, int& x, int& y);

// The window caption and the application title outside a batch.
inline constexpr std::string_view main_caption = "Flenmark 2015 - Portable";
inline constexpr std::string_view main_app_title = "Flenmark";
