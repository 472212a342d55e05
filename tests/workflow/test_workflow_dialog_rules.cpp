// The rules of the output settings and adjustments dialogs without their windows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "encoder/ffmpeg_caps.h"
#include "workflow/adjustments_rules.h"
#include "workflow/output_dialog_rules.h"
#include "workflow_fakes.h"

namespace {

void AddCustom(profile_list& list, std::int32_t id, const std::string& desc) {
  auto item = std::make_unique<profile_item>();
  Profile_CopyData(*item, *ProfileList_Get(list, ProfileList_FindBuiltin(list, id)));
  item->data.is_builtin = 0;
  item->data.preset.category = kCategoryCustom;
  item->data.SetDescription(desc);
  ProfileList_AddCustom(list, std::move(item));
}

struct output_fixture {
  std::unique_ptr<profile_list> list = ProfileList_Create();
  profile_chooser_rows chooser;
  bool warn = true;
  fake_msg_host host;
  msg_dlg_host_guard guard{&host};
  output_format_rec rec;

  output_fixture() {
    rec.folder = "/videos/";
    rec.profiles = list.get();
  }
};

file_item Clip(double duration) {
  file_item item;
  item.SetInputPath("/media/clip.mkv");
  item.file_duration_sec = duration;
  item.end_sec = duration;
  return item;
}

}  // namespace

TEST(OutputDialogRules, HeaderRowsLeadToTheProfileBelow) {
  output_fixture f;
  f.rec.profile_index = ProfileList_FindBuiltin(*f.list, 15);  // MP3
  output_dialog_rules r(f.rec, f.chooser, f.warn);
  r.Open();
  EXPECT_EQ(r.CurrentProfile()->data.preset.name, "MP3");
  EXPECT_FALSE(r.DeleteEnabled());
  EXPECT_EQ(r.FolderText(), "    /videos/");
  // Row 0 is the header "Video": its first profile; a header in the middle: the profile after it.
  struct rcase {
    int row;
    int expect_row;
  } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {1000, f.chooser.RowCount() - 1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(r.SelectRow(c.row, true));
    EXPECT_EQ(r.CurrentRow(), c.expect_row) << c.row;
    EXPECT_EQ(r.CurrentProfile(), f.chooser.RowItem(c.expect_row));
    EXPECT_EQ(ProfileList_Get(*f.list, r.ProfileIndex()), r.CurrentProfile());
  }
  for (int row = 0; row < f.chooser.RowCount(); ++row) {
    if (f.chooser.RowItem(row) != nullptr) continue;
    ASSERT_TRUE(r.SelectRow(row, true));
    EXPECT_EQ(r.CurrentRow(), row + 1) << f.chooser.Rows()[static_cast<size_t>(row)].text;
  }
  EXPECT_TRUE(f.host.shown.empty());
}

// A format whose encoder the installed ffmpeg lacks cannot be chosen: opening on it (the last
// format used, on a computer whose ffmpeg lost the encoder) or picking its row takes the next
// format that can be used.
TEST(OutputDialogRules, AFormatWithoutItsEncoderIsPassedOver) {
  ffmpeg_caps caps;
  caps.all_encoders = false;
  for (const ffmpeg_codec& c : Ffmpeg_Codecs())
    if (c.name != "libsvtav1") caps.encoders.emplace_back(c.name);
  Ffmpeg_SetInstalledCaps(caps);
  output_fixture f;
  f.rec.profile_index = ProfileList_FindBuiltin(*f.list, 44);  // MKV AV1
  output_dialog_rules r(f.rec, f.chooser, f.warn);
  r.Open();
  // MKV AV1 and MP4 AV1 follow each other: the next usable one is WebM VP9.
  EXPECT_EQ(r.CurrentProfile()->data.preset.id, 46);
  EXPECT_EQ(r.ProfileIndex(), ProfileList_FindBuiltin(*f.list, 46));
  const int av1_row = ProfileChooser_RowOfItem(f.chooser, ProfileList_Get(*f.list, 0)) + 14;
  ASSERT_EQ(f.chooser.RowItem(av1_row)->data.preset.id, 44);
  EXPECT_FALSE(f.chooser.Rows()[static_cast<std::size_t>(av1_row)].enabled);
  ASSERT_TRUE(r.SelectRow(av1_row, true));
  EXPECT_EQ(r.CurrentRow(), av1_row + 2);
  EXPECT_TRUE(f.host.shown.empty());
  Ffmpeg_SetInstalledCaps(std::nullopt);
}

TEST(OutputDialogRules, NoProfileRowIsTold) {
  output_fixture f;
  ProfileList_Clear(*f.list);
  output_dialog_rules r(f.rec, f.chooser, f.warn);
  r.Open();
  EXPECT_EQ(f.host.Texts(), std::vector<std::string>{std::string(text_no_output_format)});
  EXPECT_EQ(r.CurrentProfile(), nullptr);
  EXPECT_FALSE(r.DeleteEnabled());
}

TEST(OutputDialogRules, DeletingCustomProfiles) {
  output_fixture f;
  AddCustom(*f.list, 0, "Small");
  AddCustom(*f.list, 1, "Tiny");
  f.rec.profile_index = 1;  // "Tiny", the last of the custom category
  output_dialog_rules r(f.rec, f.chooser, f.warn);
  r.Open();
  ASSERT_EQ(r.CurrentRow(), 2);
  EXPECT_TRUE(r.DeleteEnabled());
  EXPECT_EQ(r.DeleteQuestion(), "Delete output profile \"Custom  WebM <Tiny>\"?");

  f.host.answers = {msg_result_no};
  EXPECT_FALSE(r.DeleteCurrent());
  EXPECT_EQ(ProfileList_Count(*f.list), Ffmpeg_PresetCount() + 2);
  EXPECT_EQ(f.host.shown.back().preset, msg_result_no);  // No is the default

  f.host.answers = {msg_result_yes};
  EXPECT_TRUE(r.DeleteCurrent());
  EXPECT_EQ(ProfileList_Count(*f.list), Ffmpeg_PresetCount() + 1);
  // Row 2 now holds the header "Video": the next profile row is taken.
  EXPECT_EQ(r.CurrentRow(), 3);
  EXPECT_EQ(r.CurrentProfile()->data.preset.name, "MPEG-4");
  EXPECT_FALSE(r.DeleteEnabled());
  EXPECT_EQ(ProfileList_Get(*f.list, r.ProfileIndex()), r.CurrentProfile());

  // The last remaining custom profile: its header goes too.
  ASSERT_TRUE(r.SelectRow(1, true));
  f.host.answers = {msg_result_yes};
  EXPECT_TRUE(r.DeleteCurrent());
  EXPECT_EQ(r.CurrentRow(), 1);
  EXPECT_EQ(f.chooser.Rows()[0].text, "Video");
  EXPECT_EQ(r.CurrentProfile()->data.preset.name, "MPEG-4");

  // A built-in profile is never deleted, nor asked about.
  const size_t asked = f.host.shown.size();
  EXPECT_FALSE(r.DeleteCurrent());
  EXPECT_EQ(f.host.shown.size(), asked);
}

TEST(OutputDialogRules, CustomizeSelectsTheSavedProfile) {
  output_fixture f;
  output_dialog_rules r(f.rec, f.chooser, f.warn);
  r.Open();
  // What the editor does when it saves a new profile: the list grows, the index moves.
  AddCustom(*f.list, 0, "Mine");
  r.ProfileIndexRef() = 0;
  r.AfterCustomize();
  EXPECT_EQ(r.CurrentRow(), 1);
  EXPECT_EQ(f.chooser.Rows()[0].text, "Custom");
  EXPECT_EQ(r.CurrentProfile()->data.preset.description, "Mine");
  EXPECT_TRUE(r.DeleteEnabled());
}

TEST(OutputDialogRules, FolderAndMerge) {
  output_fixture f;
  f.rec.merge_possible = true;
  output_dialog_rules r(f.rec, f.chooser, f.warn);
  r.Open();
  r.SetFolder("/tmp/out");
  EXPECT_EQ(r.Record().folder, "/tmp/out/");
  EXPECT_EQ(r.FolderText(), "    /tmp/out/");

  EXPECT_TRUE(r.MergeBoxVisible());
  EXPECT_FALSE(r.MergeAdjustVisible());
  r.updating = true;  // the window setting its box is no user choice
  r.SetMerge(true);
  EXPECT_TRUE(f.host.shown.empty());
  r.updating = false;
  r.SetMerge(false);
  EXPECT_FALSE(r.MergeAdjustVisible());
  f.host.dont_show = true;
  f.host.answers = {msg_result_ok};
  r.SetMerge(true);
  EXPECT_TRUE(r.MergeAdjustVisible());
  EXPECT_EQ(f.host.Texts(), std::vector<std::string>{std::string(text_merge_warning)});
  EXPECT_FALSE(f.warn);
  r.SetMerge(false);
  r.SetMerge(true);
  EXPECT_EQ(f.host.shown.size(), 1u);  // not again
  EXPECT_TRUE(r.Record().merge);

  // Without a merge possible the box changes nothing.
  output_fixture g;
  output_dialog_rules single(g.rec, g.chooser, g.warn);
  single.Open();
  EXPECT_FALSE(single.MergeBoxVisible());
  single.SetMerge(true);
  EXPECT_FALSE(single.Record().merge);
  EXPECT_TRUE(g.host.shown.empty());
}

TEST(AdjustmentsRules, EndPointSnapsToTheDuration) {
  struct ecase {
    const char* typed;
    double end;
    bool blue;
  } cases[] = {
      {"00:01:00", 60.4, false},  // within a second of the end
      {"00:00:59", 59, true},     // 1.4 s away
      {"00:01:10", 60.4, false},  // beyond: cut to the duration
      {"__:__:__", 60.4, false},  // unreadable: the whole duration
  };
  for (const auto& c : cases) {
    fake_msg_host host;
    msg_dlg_host_guard guard(&host);
    file_item item = Clip(60.4);
    adjustments_rules r(item);
    r.EndExit(c.typed);
    EXPECT_DOUBLE_EQ(r.Working().end_sec, c.end) << c.typed;
    EXPECT_EQ(r.EndNarrows(), c.blue) << c.typed;
    EXPECT_TRUE(host.shown.empty());
    EXPECT_DOUBLE_EQ(item.end_sec, 60.4);  // the item waits for OK
  }
}

TEST(AdjustmentsRules, NoPointEverLeavesAnEmptySelection) {
  fake_msg_host host;
  msg_dlg_host_guard guard(&host);
  file_item item = Clip(60.4);
  adjustments_rules r(item);
  EXPECT_FALSE(r.StartNarrows());
  EXPECT_TRUE(r.StartExit("00:00:30"));
  EXPECT_TRUE(r.StartNarrows());
  EXPECT_EQ(r.StartText(), "00:00:30");
  // Each refusal is told, and the point keeps its value.
  struct refusal {
    bool start;  // the start field, else the end field
    const char* typed;
    std::string told;
  } refusals[] = {
      {false, "00:00:20", std::string(text_end_before_start)},
      {false, "00:00:30", std::string(text_end_before_start)},  // equal: nothing to convert
      {true, "00:01:01", std::string(text_start_after_end)},    // the file's end: nothing left
      {true, "00:05:00", std::string(text_start_after_end)},    // beyond the file
      {true, "junk", Adjustments_UnreadableTimeText("junk")},
      {false, "1:x:3", Adjustments_UnreadableTimeText("1:x:3")},
  };
  for (const auto& c : refusals) {
    host.shown.clear();
    EXPECT_FALSE(c.start ? r.StartExit(c.typed) : r.EndExit(c.typed)) << c.typed;
    EXPECT_EQ(host.Texts(), std::vector<std::string>{c.told}) << c.typed;
    EXPECT_DOUBLE_EQ(r.Working().start_sec, 30) << c.typed;
    EXPECT_DOUBLE_EQ(r.Working().end_sec, 60.4) << c.typed;
    EXPECT_TRUE(r.SelectionValid()) << c.typed;
  }
  // A cleared field is the default point: the start of the file, or its end.
  host.shown.clear();
  EXPECT_TRUE(r.EndExit("00:00:50"));
  EXPECT_TRUE(r.StartExit(""));
  EXPECT_DOUBLE_EQ(r.Working().start_sec, 0);
  EXPECT_TRUE(r.EndExit("  "));
  EXPECT_DOUBLE_EQ(r.Working().end_sec, 60.4);
  EXPECT_TRUE(host.shown.empty());
  r.Apply();
  EXPECT_DOUBLE_EQ(item.start_sec, 0);
  EXPECT_DOUBLE_EQ(item.end_sec, 60.4);
}

TEST(AdjustmentsRules, AStartAtOrAfterTheEndPullsTheEndAlong) {
  fake_msg_host host;
  msg_dlg_host_guard guard(&host);
  struct pull_case {
    const char* typed;
    double start, end;
  } cases[] = {
      {"00:00:50", 50, 55},    // a 5-second part moved later keeps its length
      {"00:00:35", 35, 40},    // a start just at the end
      {"00:00:58", 58, 60.4},  // no further than the file's end
      {"00:00:32", 32, 35},    // inside the part: the end stays
  };
  for (const auto& c : cases) {
    file_item item = Clip(60.4);
    adjustments_rules r(item);
    ASSERT_TRUE(r.StartExit("00:00:30"));
    ASSERT_TRUE(r.EndExit("00:00:35"));
    EXPECT_TRUE(r.StartExit(c.typed)) << c.typed;
    EXPECT_DOUBLE_EQ(r.Working().start_sec, c.start) << c.typed;
    EXPECT_DOUBLE_EQ(r.Working().end_sec, c.end) << c.typed;
    EXPECT_TRUE(r.SelectionValid()) << c.typed;
  }
  EXPECT_TRUE(host.shown.empty());
}

TEST(AdjustmentsRules, AnEmptySelectionOnOpeningBecomesTheWholeFile) {
  file_item item = Clip(60);
  item.start_sec = 70;  // beyond the file: would leave nothing to convert
  item.end_sec = 90;
  adjustments_rules r(item);
  EXPECT_TRUE(r.SelectionValid());
  EXPECT_DOUBLE_EQ(r.Working().start_sec, 0);
  EXPECT_DOUBLE_EQ(r.Working().end_sec, 60);
  // A file without length has nothing to select and nothing to refuse.
  file_item still = Clip(0);
  adjustments_rules s(still);
  EXPECT_TRUE(s.SelectionValid());
}

TEST(AdjustmentsRules, KeysStepTheVolumeExactly) {
  file_item item = Clip(10);
  adjustments_rules r(item);
  struct scase {
    int position, volume;
    const char* text;
  } cases[] = {{101, 101, "101%"},
               {91, 91, "91%"},
               {100, 100, "No change  (100%)"},
               {-1, 0, "0%"},
               {401, 400, "400%"}};
  for (const auto& c : cases) {
    EXPECT_EQ(r.VolumeStepped(c.position), c.volume) << c.position;
    EXPECT_EQ(r.VolumeText(), c.text) << c.position;
  }
}

TEST(AdjustmentsRules, VolumeSnapsToTicks) {
  struct vcase {
    int position, volume;
    const char* text;
  } cases[] = {{111, 100, "No change  (100%)"}, {112, 125, "125%"}, {24, 0, "0%"}, {30, 25, "25%"},
               {101, 100, "No change  (100%)"},  // a drag just past a tick snaps back
               {99, 100, "No change  (100%)"},  {400, 400, "400%"}};
  for (const auto& c : cases) {
    file_item item = Clip(10);
    adjustments_rules r(item);
    EXPECT_EQ(r.VolumeMoved(c.position), c.volume) << c.position;
    EXPECT_EQ(r.VolumeText(), c.text);
  }
}

TEST(AdjustmentsRules, OnlyApplyChangesTheItem) {
  file_item item = Clip(60);
  item.start_sec = 70;  // out of range: brought back when the dialog opens
  item.end_sec = 90;
  adjustments_rules r(item);
  EXPECT_DOUBLE_EQ(item.start_sec, 60);
  EXPECT_DOUBLE_EQ(item.end_sec, 60);
  r.ResetStart();
  r.VolumeMoved(200);
  r.SetDeinterlace(true);
  EXPECT_DOUBLE_EQ(item.start_sec, 60);
  EXPECT_EQ(item.volume_pct, 100);
  EXPECT_FALSE(item.deinterlace);
  EXPECT_EQ(r.FileLabel(), "Input file name");
  EXPECT_EQ(r.FileText(), "/media/clip.mkv");
  r.Apply();
  EXPECT_DOUBLE_EQ(item.start_sec, 0);
  EXPECT_EQ(item.volume_pct, 200);
  EXPECT_TRUE(item.deinterlace);

  file_item merged;
  merged.is_merged_output = true;
  adjustments_rules m(merged);
  EXPECT_EQ(m.FileLabel(), "Apply to");
  EXPECT_EQ(m.FileText(), "Merged Output File");
}
