// The main window's rules, without a window.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "ui/main_form_rules.h"
#include "workflow/input_file_list.h"

namespace {

std::unique_ptr<file_item> VideoFile(const std::string& path, double seconds, int status = 0) {
  auto f = std::make_unique<file_item>();
  f->SetInputPath(path);
  f->media_kind = 0;
  f->file_duration_sec = seconds;
  f->SetStart(0);
  f->SetEnd(seconds);
  f->media.video = {};
  f->media.video.present = f->media.video.supported = true;
  f->media.video.codec_name = "h264";
  f->media.video.width = 1280;
  f->media.video.height = 720;
  f->media.video.fps = 25;
  f->media.audio.present = f->media.audio.supported = true;
  f->media.audio.codec_name = "aac";
  f->media.audio.sample_rate = 48000;
  f->media.audio.channels = 2;
  f->status = status;
  return f;
}

main_state State(int mode, int count, int current, bool first = false, bool last = false,
                 bool output = false) {
  return {mode, count, current, first, last, output};
}

}  // namespace

TEST(MainRules, ActionEnablementFollowsModeListAndSelection) {
  struct enable_case {
    main_action action;
    main_state state;
    bool enabled;
  };
  using a = main_action;
  const std::vector<enable_case> cases = {
      // An empty idle list: nothing to remove, convert or move; opening still works.
      {a::input_open, State(2, 0, -1), true},
      {a::input_delete_selected, State(2, 0, -1), false},
      {a::convert, State(2, 0, -1), false},
      {a::move_up, State(2, 0, -1), false},
      {a::move_down, State(2, 0, -1), false},
      {a::stop, State(2, 0, -1), false},
      // The first row selected, also among others: Move Up is off, Move Down on.
      {a::move_up, State(2, 3, 0, true, false), false},
      {a::move_up, State(2, 3, 1, true, false), false},
      {a::move_down, State(2, 3, 0, true, false), true},
      // The last row selected: Move Down is off.
      {a::move_down, State(2, 3, 2, false, true), false},
      {a::move_up, State(2, 3, 2, false, true), true},
      // Row commands need a selected row; Play Converted File also an output.
      {a::input_play, State(2, 3, -1), false},
      {a::input_play, State(2, 3, 3), false},
      {a::input_play, State(2, 3, 1), true},
      {a::output_play, State(2, 3, 1), false},
      {a::output_play, State(2, 3, 1, false, false, true), true},
      // While converting (or adding) only Stop among the list commands, but both Explore
      // commands, the links, the dialogs and Exit stay.
      {a::stop, State(1, 3, 1), true},
      {a::stop, State(0, 3, 1), true},
      {a::convert, State(1, 3, 1), false},
      {a::input_open, State(1, 3, 1), false},
      {a::input_delete_selected, State(0, 3, 1), false},
      {a::input_adjust, State(1, 3, 1), false},
      {a::input_play, State(1, 3, 1), false},
      {a::output_play, State(1, 3, 1, false, false, true), false},
      {a::move_down, State(1, 3, 1), false},
      {a::input_explore, State(1, 3, 1), true},
      {a::output_explore, State(1, 3, 1), true},
      {a::exit, State(1, 3, 1), true},
      {a::settings, State(1, 3, 1), true},
      {a::buy_beer, State(0, 3, 1), true},
      {a::select_all, State(1, 3, 1), true},
      // The progress panel can be hidden only once its batch has ended ("Conversion finished"
      // must be seen), not while files are added or converted.
      {a::hide_progress, State(1, 3, 1), false},
      {a::hide_progress, State(0, 3, 1), false},
      {a::hide_progress, State(2, 3, 1), true},
      // Why a file failed: only for a current row that failed, in any mode.
      {a::why_failed,
       [] {
         auto s = State(1, 3, 1);
         s.current_failed = true;
         return s;
       }(),
       true},
      {a::why_failed, State(2, 3, 1), false},
      {a::why_failed,
       [] {
         auto s = State(2, 3, -1);
         s.current_failed = true;
         return s;
       }(),
       false},
      {a::program_menu, State(1, 3, 1), true},
      {a::list_menu, State(0, 0, -1), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MainAction_Enabled(c.action, c.state), c.enabled)
        << MainAction_Info(c.action).name << " mode " << c.state.mode << " count " << c.state.count
        << " current " << c.state.current;
}

TEST(MainRules, ActionTableIsInEnumOrderWithUniqueShortcuts) {
  std::set<std::string_view> keys;
  for (int i = 0; i < main_action_count; ++i) {
    const auto& info = MainAction_Table()[static_cast<std::size_t>(i)];
    EXPECT_EQ(static_cast<int>(info.id), i) << info.name;
    if (!info.shortcut.empty()) {
      EXPECT_TRUE(keys.insert(info.shortcut).second) << info.shortcut;
    }
  }
  EXPECT_EQ(MainAction_Info(main_action::output_play).shortcut, "Ctrl+Alt+P");
  EXPECT_EQ(MainAction_Info(main_action::stop).shortcut, "Esc");
}

TEST(MainRules, ColumnWidths) {
  struct width_case {
    int client, ppi;
    std::array<int, 7> widths;
  };
  const std::vector<width_case> cases = {
      {1000, 96, {230, 120, 122, 115, 180, 72, 120}},
      // At 192 PPI the 20 % limit holds Duration and Status: R = 1000 - 400 - 80.
      {1000, 192, {166, 200, 88, 83, 130, 52, 200}},
      // A narrow list: 20 % each for Duration and Status.
      {300, 96, {44, 60, 23, 22, 35, 14, 60}},
      // Nothing left for the rest: never below 0.
      {30, 96, {0, 6, 0, 0, 0, 0, 6}},
      {0, 96, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MainColumns_Widths(c.client, c.ppi), c.widths) << c.client << " @ " << c.ppi;
  EXPECT_EQ(Main_Scaled(1, 48), 1);
}

TEST(MainRules, TheWideColumnsShareTheWholeRestAndOneColumnTellsWhyARowFailed) {
  // Shares beyond 100 push the list past its right edge; short of it leave a gap.
  int shares = 0, tips = 0;
  for (const main_column& c : MainColumns()) {
    EXPECT_FALSE(c.caption.empty());
    EXPECT_NE(c.text, nullptr) << c.caption;
    shares += c.share;
    tips += c.status_tip ? 1 : 0;
  }
  EXPECT_EQ(shares, 100);
  EXPECT_EQ(tips, 1);
}

TEST(MainRules, ToolbarKeepsEveryButtonWholeDownToTheMinimumWidth) {
  using slots = std::array<toolbar_slot, 8>;
  // The design width: the form's own positions; wider: the right group follows the edge.
  EXPECT_EQ(MainToolbar_Slots(1027), (slots{{{10, 110},
                                             {130, 110},
                                             {250, 110},
                                             {370, 110},
                                             {490, 110},
                                             {667, 110},
                                             {787, 110},
                                             {907, 110}}}));
  EXPECT_EQ(MainToolbar_Slots(1500)[5], (toolbar_slot{1140, 110}));
  EXPECT_EQ(MainToolbar_Slots(1500)[4], (toolbar_slot{490, 110}));
  // Down to the window's minimum width (850) no button covers another (Pause used to hide
  // Tutorials below about 970) and none leaves the toolbar.
  for (int width = 850; width <= 1100; ++width) {
    const slots s = MainToolbar_Slots(width);
    SCOPED_TRACE(width);
    EXPECT_GE(s[0].x, 10);
    for (std::size_t i = 1; i < s.size(); ++i) EXPECT_GE(s[i].x, s[i - 1].x + s[i - 1].width + 10);
    EXPECT_LE(s[7].x + s[7].width, width - 10);
    EXPECT_GE(s[0].width, 90);
  }
}

TEST(MainRules, InitialBounds) {
  struct bounds_case {
    int left, top, w, h;
    main_bounds expected;
  };
  const std::vector<bounds_case> cases = {
      // 70 % is 896 x 560, raised to 1024 x 600 and centred.
      {0, 0, 1280, 800, {128, 100, 1024, 600}},
      {0, 0, 1920, 1080, {288, 162, 1344, 756}},
      // Never beyond the work area.
      {0, 0, 800, 500, {0, 0, 800, 500}},
      // A second monitor with a panel on top.
      {1920, 32, 2560, 1408, {2304, 243, 1792, 985}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MainWindow_InitialBounds(c.left, c.top, c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(MainRules, RowTexts) {
  file_list files;
  files.InsertItem(0, VideoFile("/media/clip one.mkv", 83.5));
  auto audio = VideoFile("/music/song.flac", 200, status_done);
  audio->media_kind = 1;
  audio->media.video = {};
  audio->media.audio.codec_name = "flac";
  audio->media.audio.sample_rate = 44100;
  audio->SetOutputPath("/out/song.mp3");
  audio->output_size = 1'500'000;
  files.InsertItem(1, std::move(audio));
  auto odd = VideoFile("/media/odd.avi", 10);
  odd->media.video.supported = false;
  odd->media.video.fps = 29.97;
  odd->media.audio.supported = false;
  odd->SetStart(2);  // trimmed
  files.InsertItem(2, std::move(odd));
  file_item merge;
  merge.output_size = 2'000'000;

  main_row r = MainRow_Texts(files, 0, "", false, merge);
  EXPECT_EQ(r.icon, 0);
  EXPECT_EQ(r.caption, "  clip one.mkv");
  EXPECT_EQ(r.cells[0], "1 min, 23 sec");
  EXPECT_EQ(r.cells[1], "h264,  1280x720,  25 fps");
  EXPECT_EQ(r.cells[2], "aac,  48000 Hz, stereo");
  EXPECT_EQ(r.cells[3], " ");
  EXPECT_EQ(r.cells[4], " ");
  EXPECT_EQ(r.cells[5], "Convert");

  r = MainRow_Texts(files, 1, "", false, merge);
  EXPECT_EQ(r.icon, 1);
  EXPECT_EQ(r.cells[1], "no video");
  EXPECT_EQ(r.cells[2], "flac,  44100 Hz, stereo");
  EXPECT_EQ(r.cells[3], "song.mp3");
  EXPECT_EQ(r.cells[4], "     1.5 MB");
  EXPECT_EQ(r.cells[5], "Done");
  // While merging is chosen every row shows the merged output's size.
  EXPECT_EQ(MainRow_Texts(files, 0, "", true, merge).cells[4], "     2 MB");

  r = MainRow_Texts(files, 2, "", false, merge);
  EXPECT_EQ(r.cells[0], "8 sec (sel)");
  EXPECT_EQ(r.cells[1], "-- NOT SUPPORTED --");
  EXPECT_EQ(r.cells[2], "-- NOT SUPPORTED --");

  // The row beyond the files is the one being opened.
  r = MainRow_Texts(files, 3, "/incoming/next.mp4", false, merge);
  EXPECT_EQ(r.icon, 2);
  EXPECT_EQ(r.caption, " next.mp4");
  EXPECT_EQ(r.cells, (std::array<std::string, 6>{" ", " ", " ", " ", " ", "OPENING"}));

  // Not ready yet: no texts at all.
  r = MainRow_Texts(files, 0, "", false, merge, false);
  EXPECT_EQ(r.icon, -1);
  EXPECT_TRUE(r.caption.empty());

  // A file whose length the encoder could not tell says so, not "0 sec".
  files.InsertItem(3, VideoFile("/dvd/vts_01_1.vob", 0));
  EXPECT_EQ(MainRow_Texts(files, 3, "", false, merge).cells[0], "unknown length");
}

TEST(MainRules, RemovalKeepsTheCurrentRowInRange) {
  struct removal_case {
    main_removal kind;
    std::set<int> selected;
    int current;
    std::vector<std::string> left;
    int expected_current;
  };
  // Rows a..e; b and d are converted (Done, Done earlier).
  const std::vector<removal_case> cases = {
      {main_removal::selected, {1, 2}, 2, {"a", "d", "e"}, 2},
      {main_removal::selected, {3, 4}, 4, {"a", "b", "c"}, 2},
      {main_removal::selected, {0, 1, 2, 3, 4}, 3, {}, -1},
      {main_removal::selected, {}, 1, {"a", "b", "c", "d", "e"}, 1},
      {main_removal::converted, {0}, 4, {"a", "c", "e"}, 2},
      {main_removal::all, {}, 2, {}, -1},
  };
  for (const auto& c : cases) {
    file_list files;
    const int statuses[] = {status_convert, status_done, status_error, status_done_earlier,
                            status_interrupted};
    for (int i = 0; i < 5; ++i)
      files.InsertItem(i, VideoFile(std::string(1, static_cast<char>('a' + i)), 1, statuses[i]));
    const int current = MainRows_Remove(
        files, c.kind, [&](int i) { return c.selected.count(i) > 0; }, c.current);
    std::vector<std::string> left;
    for (int i = 0; i < files.Count(); ++i) left.push_back(files.Item(i).input_path);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(current, c.expected_current);
  }
  EXPECT_EQ(MainRows_Clamp(-5, 3), 0);
  EXPECT_EQ(MainRows_Clamp(7, 3), 2);
}

// What a screen reader is told after a repaint: the rows whose status changed since the last
// time; a list that grew or shrank was renumbered, and starts afresh without any news.
TEST(MainRules, StatusChangesAreTheRowsWhoseStatusMoved) {
  file_list files;
  for (int i = 0; i < 3; ++i)
    files.InsertItem(i, VideoFile("/v/" + std::to_string(i) + ".mkv", 10));
  std::vector<int> last;
  EXPECT_TRUE(MainRows_StatusChanges(files, last).empty());  // the first look
  EXPECT_EQ(last, (std::vector<int>{0, 0, 0}));
  files.Item(0).status = status_done;
  files.Item(2).status = status_error;
  EXPECT_EQ(MainRows_StatusChanges(files, last), (std::vector<int>{0, 2}));
  EXPECT_TRUE(MainRows_StatusChanges(files, last).empty());
  files.DeleteRange(0, 1);
  EXPECT_TRUE(MainRows_StatusChanges(files, last).empty());
  EXPECT_EQ(last, (std::vector<int>{0, status_error}));
}

TEST(MainRules, AdvertisementZones) {
  struct zone_case {
    int x, y;
    std::string_view link;
  };
  const std::vector<zone_case> cases = {
      {310, 32, "dl_pixvane"},
      {454, 59, "dl_pixvane"},
      {455, 59, ""},
      {309, 40, ""},
      {35, 77, "time_lapse"},
      {457, 197, "time_lapse"},
      {40, 224, "tut_video_to_gif"},
      {422, 333, "tut_video_to_gif"},
      {423, 333, ""},
      {100, 210, ""},
      {-1, -1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AdZone_LinkAt(c.x, c.y), c.link) << c.x << "," << c.y;
  int x = 0, y = 0;
  AdZone_Origin(1000, 500, 460, 340, x, y);
  EXPECT_EQ(x, 270);
  EXPECT_EQ(y, 80);
}
