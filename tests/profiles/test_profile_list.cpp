// The profile list: built-in order, custom profiles, lookups, display names,
// choice lists and the chooser rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "encoder/ffmpeg_caps.h"
#include "profiles/output_profile_list.h"
#include "profiles/profile_chooser.h"

namespace {

// A custom profile derived from the built-in format with this id.
std::unique_ptr<profile_item> Custom(std::int32_t id, const std::string& description) {
  ffmpeg_preset p{};
  // The preset is looked up by its table row, so the id is first turned into a row; if the id has
  // no row the calling test fails, but an item is still built from the zeroed preset.
  EXPECT_TRUE(Ffmpeg_GetPreset(Ffmpeg_PresetRowOfId(id), p));
  // ProfileList_AddCustom refuses any item whose category is not kCategoryCustom, as the -1 case
  // further down shows, so every helper-made item carries it.
  p.category = kCategoryCustom;
  auto item = std::make_unique<profile_item>(p, 0);
  item->data.SetDescription(description);
  return item;
}

// Reads one column of every row as a 64-bit integer; each cell in that column must hold that type
// for std::get to succeed.
std::vector<std::int64_t> Codes(const var_list& list, int column) {
  std::vector<std::int64_t> codes;
  for (int row = 0; row < list.RowCount(); ++row)
    codes.push_back(std::get<std::int64_t>(list.Cell(row, column)));
  return codes;
}

// Column 0 holds the caption text in every choice list read here.
std::vector<std::string> Captions(const var_list& list) {
  std::vector<std::string> captions;
  for (int row = 0; row < list.RowCount(); ++row)
    captions.push_back(std::get<std::string>(list.Cell(row, 0)));
  return captions;
}

// The built-ins are offered by category; each category holds its formats in table order, so
// a format added at the end of the table joins its group and the older ones keep their order.
TEST(ProfileList, FreshListHoldsTheBuiltinsByCategory) {
  auto list = ProfileList_Create();
  // The groups come in category order 1, 6, 2, 3, 4, 5, and inside a group ids rise; for example
  // 43 to 46 sit at the end of the table yet are listed right after 12 in Video.
  const std::vector<std::int32_t> want_ids = {
      0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 43, 44, 45, 46,  // Video
      13, 14, 42,                                                          // For Video Editing
      15, 16, 17, 18, 19, 20, 21, 22, 23, 47, 48,                          // Audio
      24, 25, 26, 27, 28, 29, 30, 31, 49,                                  // Mobile
      32, 33, 34, 35, 36, 37, 38, 39, 50, 51, 52, 53,                      // Web
      40, 41};                                                             // DVD
  // Stops the test on a count mismatch, because the index checks below assume one entry per table
  // row.
  ASSERT_EQ(ProfileList_Count(*list), Ffmpeg_PresetCount());
  std::vector<std::int32_t> ids, category_runs;
  for (int i = 0; i < ProfileList_Count(*list); ++i) {
    const profile_item_data& d = ProfileList_Get(*list, i)->data;
    // Built-ins carry -1 here, while customs read back from the configuration carry 0.
    EXPECT_EQ(d.is_builtin, -1);
    ids.push_back(d.preset.id);
    // has_video and has_audio must agree with whether the preset names a video or an audio codec.
    EXPECT_EQ(d.has_video, !d.preset.video_codec.empty());
    EXPECT_EQ(d.has_audio, !d.preset.audio_codec.empty());
    // A new entry is pushed only when the category changes, so a category split into two runs
    // would appear twice and fail the check below.
    if (category_runs.empty() || category_runs.back() != d.preset.category)
      category_runs.push_back(d.preset.category);
  }
  EXPECT_EQ(ids, want_ids);
  EXPECT_EQ(category_runs, (std::vector<std::int32_t>{1, 6, 2, 3, 4, 5}));
  // Index 20 is the first Audio entry: 17 Video entries fill 0 to 16 and 3 editing entries fill 17
  // to 19.
  EXPECT_FALSE(ProfileList_Get(*list, 20)->data.has_video);  // MP3
  // Indices outside 0 to Count-1 on either side give nullptr instead of an entry.
  EXPECT_EQ(ProfileList_Get(*list, -1), nullptr);
  EXPECT_EQ(ProfileList_Get(*list, Ffmpeg_PresetCount()), nullptr);

  // Id 42 is the third entry of the editing group, so 17 + 2 = 19.
  EXPECT_EQ(ProfileList_FindBuiltin(*list, 42), 19);
  EXPECT_EQ(ProfileList_FindBuiltin(*list, 15), 20);
  EXPECT_EQ(ProfileList_FindBuiltin(*list, 999), -1);
  // Returns the first index of the category at or after the start index.
  EXPECT_EQ(ProfileList_FindCategory(*list, 6, 0), 17);
  // The search only goes forward: Video ends at 16, so starting at 17 finds nothing.
  EXPECT_EQ(ProfileList_FindCategory(*list, 1, 17), -1);
  EXPECT_EQ(ProfileList_FindCategory(*list, kCategoryCustom, 0), -1);
  EXPECT_EQ(ProfileList_FirstNonCustom(*list), 0);
  // Without exact matching, an unmatched description falls back to the first entry with the id;
  // with exact matching it gives -1.
  EXPECT_EQ(ProfileList_Find(*list, 0, "unknown text", false), 0);  // MPEG-4
  EXPECT_EQ(ProfileList_Find(*list, 0, "unknown text", true), -1);

  EXPECT_EQ(Captions(list->categories),
            (std::vector<std::string>{"Video", "For Video Editing", "Audio", "Mobile", "Web", "DVD",
                                      "Custom"}));
  // Column 1 holds the category code; Custom comes last with code 100 although custom profiles are
  // listed first.
  EXPECT_EQ(Codes(list->categories, 1), (std::vector<std::int64_t>{1, 6, 2, 3, 4, 5, 100}));
  EXPECT_EQ(ProfileList_CategoryCaption(*list, 6), "For Video Editing");
  // A code with no category row gives an empty caption.
  EXPECT_EQ(ProfileList_CategoryCaption(*list, 7), "");

  ProfileList_Clear(*list);
  EXPECT_EQ(ProfileList_Count(*list), 0);
  // Free takes the pointer by reference and leaves it null.
  ProfileList_Free(list);
  EXPECT_EQ(list, nullptr);
}

TEST(ProfileList, CustomProfilesGoFirstAndDuplicatesAreRefused) {
  auto list = ProfileList_Create();
  // AddCustom returns the new entry's index; customs are kept ahead of all built-ins, in the order
  // they were added.
  EXPECT_EQ(ProfileList_AddCustom(*list, Custom(0, "H.264 AVC video, AAC audio, Custom #1")), 0);
  EXPECT_EQ(ProfileList_AddCustom(*list, Custom(28, "Phone")), 1);
  EXPECT_EQ(ProfileList_Get(*list, 2)->data.preset.name, "MPEG-4");
  EXPECT_EQ(ProfileList_FirstNonCustom(*list), 2);
  // Same id, description differing only in letter case: the existing one.
  EXPECT_EQ(ProfileList_AddCustom(*list, Custom(0, "h.264 avc VIDEO, aac audio, custom #1")), 0);
  // Only the first two customs were added, the case-only duplicate was not.
  const int count = Ffmpeg_PresetCount() + 2;
  EXPECT_EQ(ProfileList_Count(*list), count);

  // A custom copy of a built-in keeping its description equals the built-in:
  // refused too.
  EXPECT_EQ(ProfileList_AddCustom(*list, Custom(42, "Apple ProRes 4:2:2, AAC audio")), 2 + 19);
  auto not_custom = Custom(1, "x");
  not_custom->data.preset.category = 1;
  // A non-custom category is refused with -1 and nothing is added.
  EXPECT_EQ(ProfileList_AddCustom(*list, std::move(not_custom)), -1);
  EXPECT_EQ(ProfileList_AddCustom(*list, nullptr), -1);
  // Insert accepts indices 0 to Count inclusive; -1 and Count + 1 are refused.
  EXPECT_EQ(ProfileList_Insert(*list, -1, Custom(1, "y")), -1);
  EXPECT_EQ(ProfileList_Insert(*list, count + 1, Custom(1, "y")), -1);
  EXPECT_EQ(ProfileList_Insert(*list, count, Custom(1, "y")), count);  // at the end is allowed
  EXPECT_EQ(ProfileList_Count(*list), count + 1);

  struct find_row {
    std::int32_t id;
    const char* description;
    bool exact;
    int index;
  };
  // Find matches the id and the description without regard to letter case; without exact matching
  // an unmatched description falls back to the first entry with that id, and an unknown id gives
  // -1.
  for (const find_row r :
       {find_row{0, "unknown text", false, 0}, find_row{0, "unknown text", true, -1},
        find_row{0, "PHONE", false, 0}, find_row{28, "phone", true, 1},
        find_row{0, "H.264 AVC video, AAC audio", true, 2}, find_row{-1, "", false, -1},
        find_row{99, "", false, -1}}) {
    EXPECT_EQ(ProfileList_Find(*list, r.id, r.description, r.exact), r.index)
        << r.id << " " << r.description << " " << r.exact;
  }

  // Deleting a built-in and deleting an index past the end both leave the list unchanged.
  ProfileList_Delete(*list, 2);  // built-in: stays
  ProfileList_Delete(*list, 99);
  EXPECT_EQ(ProfileList_Count(*list), count + 1);
  // Deleting the first custom drops the count from presets + 3 to presets + 2 and moves "Phone" up
  // to index 0.
  ProfileList_Delete(*list, 0);
  EXPECT_EQ(ProfileList_Count(*list), Ffmpeg_PresetCount() + 2);
  EXPECT_EQ(ProfileList_Get(*list, 0)->data.preset.description, "Phone");
}

TEST(ProfileList, DescriptionBelongsToTheProfile) {
  // The text is built at run time so nothing in the target can point at a literal.
  auto source = Custom(0, std::string("Temporary ") + std::string(40, 'x'));
  profile_item target;
  // The target must keep its own copy: the source is changed and then destroyed before the check.
  Profile_CopyData(target, *source);
  source->data.SetDescription("changed");
  source.reset();
  EXPECT_EQ(target.data.preset.description, "Temporary " + std::string(40, 'x'));
  EXPECT_EQ(target.data.preset.name, "MPEG-4");
  profile_item copy = target;
  copy = copy;  // self-assignment keeps the text
  EXPECT_EQ(copy.data.preset.description, target.data.preset.description);
  // The copy holds its own buffer, so the two descriptions compare equal but sit at different
  // addresses.
  EXPECT_NE(copy.data.preset.description.data(), target.data.preset.description.data());
}

TEST(ProfileList, DisplayNamesAndNormalize) {
  auto list = ProfileList_Create();
  ProfileList_AddCustom(*list, Custom(0, "H.264 AVC video, AAC audio, Custom #1"));
  const profile_item& custom = *ProfileList_Get(*list, 0);
  const profile_item& builtin = *ProfileList_Get(*list, 1);
  // The padded form puts three spaces between name and bracketed description, the plain form one;
  // customs add a "Custom  " prefix in both.
  EXPECT_EQ(Profile_DisplayName(builtin, true), "MPEG-4   <H.264 AVC video, AAC audio>");
  EXPECT_EQ(Profile_DisplayName(builtin, false), "MPEG-4 <H.264 AVC video, AAC audio>");
  EXPECT_EQ(Profile_DisplayName(custom, false),
            "Custom  MPEG-4 <H.264 AVC video, AAC audio, Custom #1>");
  EXPECT_EQ(Profile_DisplayName(custom, true),
            "Custom  MPEG-4   <H.264 AVC video, AAC audio, Custom #1>");

  auto mpeg2 = Custom(10, "mine");
  ffmpeg_preset& p = mpeg2->data.preset;
  p.width = 721, p.height = 577, p.fps = 15, p.video_bitrate = 5;
  // Here 721 becomes 724 and 577 becomes 580, the next multiples of 4; a frame rate of 15 is
  // replaced by 24000/1001 and a bitrate of 5 is raised to 64.
  Profile_Normalize(*mpeg2);
  EXPECT_EQ(p.width, 724);
  EXPECT_EQ(p.height, 580);
  EXPECT_DOUBLE_EQ(p.fps, 24000.0 / 1001);
  EXPECT_EQ(p.video_bitrate, 64);
}

TEST(ProfileChoices, CaptionsAndSpeedMasks) {
  const var_list res = ProfileChoices_Resolutions();
  // Sixteen rows; rows 1, 7, 9 and 12 have width and height 0, and row 1 has an empty caption.
  ASSERT_EQ(res.RowCount(), 16);
  EXPECT_EQ(Captions(res)[0], "Original Size");
  EXPECT_EQ(Captions(res)[4], "1280x720  (YouTube HD 720p)");
  EXPECT_EQ(Captions(res)[11], "720x576  (European PAL/SECAM DVD)");
  // Column 1 is the width and column 2 the height; -1 in both marks Original Size.
  EXPECT_EQ(Codes(res, 1), (std::vector<std::int64_t>{-1, 0, 640, 854, 1280, 1920, 1920, 0, 3840, 0,
                                                      720, 720, 0, 320, 640, 1024}));
  EXPECT_EQ(Codes(res, 2), (std::vector<std::int64_t>{-1, 0, 360, 480, 720, 800, 1080, 0, 2160, 0,
                                                      480, 576, 0, 240, 480, 768}));
  EXPECT_EQ(Captions(res)[1], "");

  const var_list modes = ProfileChoices_ResizeModes();
  EXPECT_EQ(Captions(modes),
            (std::vector<std::string>{"Best Fit  (proportionally shrink or enlarge)",
                                      "Shrink to Fit  (never enlarge)",
                                      "Simple Stretch  (ignore picture proportions)"}));
  // The codes run 3, 2, 1 while the rows are listed Best Fit first.
  EXPECT_EQ(Codes(modes, 1), (std::vector<std::int64_t>{3, 2, 1}));

  struct row {
    std::int32_t mask;
    std::vector<std::int64_t> codes;
  };
  // Only the bits set in the mask become rows, listed in the order 2, 1, 4, 8; mask 5 holds bits 1
  // and 4, and 16 and 0 match no row.
  for (const row& r : {row{0, {}}, row{15, {2, 1, 4, 8}}, row{5, {1, 4}}, row{8, {8}}, row{16, {}}})
    EXPECT_EQ(Codes(ProfileChoices_Speeds(r.mask), 1), r.codes) << r.mask;
  EXPECT_EQ(Captions(ProfileChoices_Speeds(15)),
            (std::vector<std::string>{"Slow  (high quality)", "Normal speed  (normal quality)",
                                      "Fast  (lower quality)", "Maximum speed  (low quality)"}));
}

TEST(ProfileChooser, FreshListHasSixHeadersAndAllProfiles) {
  // All encoders count as installed, so every format row is enabled in this test.
  Ffmpeg_SetInstalledCaps(Ffmpeg_CapsFull());
  auto list = ProfileList_Create();
  profile_chooser_rows chooser;
  // The stale row must be gone after filling, so filling starts from an empty chooser.
  chooser.AddRow("stale", nullptr);
  ProfileList_FillChooser(chooser, *list);
  // One header row per built-in category plus one row per format.
  const int rows = 6 + Ffmpeg_PresetCount();
  ASSERT_EQ(chooser.RowCount(), rows);
  std::vector<std::string> headers;
  int profiles = 0;
  for (const auto& row : chooser.Rows()) {
    // Header rows carry no item; format rows point at the list's entries.
    if (row.item == nullptr)
      headers.push_back(row.text);
    else
      ++profiles;
  }
  EXPECT_EQ(headers, (std::vector<std::string>{"Video", "For Video Editing", "Audio", "Mobile",
                                               "Web", "DVD"}));
  EXPECT_EQ(profiles, Ffmpeg_PresetCount());
  // Format rows are indented four spaces in front of the padded display name.
  EXPECT_EQ(chooser.Rows()[1].text, "    MPEG-4   <H.264 AVC video, AAC audio>");
  // A long list shows at most 20 rows at once, while a short one shows all of its rows.
  EXPECT_EQ(chooser.VisibleRows(), 20);

  // Row operations.
  EXPECT_FALSE(ProfileChooser_IsProfile(chooser, 0));
  EXPECT_TRUE(ProfileChooser_IsProfile(chooser, 1));
  // Rows outside the chooser are never profiles.
  EXPECT_FALSE(ProfileChooser_IsProfile(chooser, -1));
  EXPECT_FALSE(ProfileChooser_IsProfile(chooser, rows));
  EXPECT_EQ(ProfileChooser_ItemAt(chooser, 1), ProfileList_Get(*list, 0));
  EXPECT_EQ(ProfileChooser_ItemAt(chooser, 0), nullptr);
  const int prores_row =
      ProfileChooser_RowOfItem(chooser, ProfileList_Get(*list, ProfileList_FindBuiltin(*list, 42)));
  // Header at 0, 17 Video rows at 1 to 17, editing header at 18, ids 13 and 14 at 19 and 20, so id
  // 42 lands on 21.
  EXPECT_EQ(prores_row, 21);  // after the Video block, the editing header and two AVIs
  EXPECT_EQ(ProfileChooser_RowOfItem(chooser, nullptr), -1);
  // The description matches nothing, so the row falls back to the one holding id 42.
  EXPECT_EQ(ProfileChooser_RowOf(chooser, *list, 42, "anything"), prores_row);
  EXPECT_EQ(ProfileChooser_RowOf(chooser, *list, 99, ""), -1);
  profile_chooser_rows empty;
  // An empty chooser has no row for any id.
  EXPECT_EQ(ProfileChooser_RowOf(empty, *list, 42, ""), -1);
}

// An encoder the installed ffmpeg lacks: its formats stay in the chooser, greyed, with the
// reason in their text, and cannot be chosen; the others are untouched.
TEST(ProfileChooser, FormatsWithoutTheirEncoderAreShownDisabled) {
  struct missing_case {
    std::string_view encoder;
    std::string_view reason;
  };
  for (const missing_case& m :
       {missing_case{"libsvtav1", "this computer's ffmpeg has no AV1 encoder"},
        missing_case{"libopus", "this computer's ffmpeg has no Opus encoder"},
        missing_case{"libx265", "this computer's ffmpeg has no H.265/HEVC encoder"}}) {
    SCOPED_TRACE(std::string(m.encoder));
    ffmpeg_caps caps;
    // With all_encoders off, only the encoders listed in the caps count as installed.
    caps.all_encoders = false;
    for (const ffmpeg_codec& c : Ffmpeg_Codecs())
      if (c.name != m.encoder && c.name != "libvo_aacenc") caps.encoders.emplace_back(c.name);
    Ffmpeg_SetInstalledCaps(caps);
    auto list = ProfileList_Create();
    profile_chooser_rows chooser;
    ProfileList_FillChooser(chooser, *list);
    int disabled = 0;
    for (int row = 0; row < chooser.RowCount(); ++row) {
      const auto& r = chooser.Rows()[static_cast<std::size_t>(row)];
      if (r.item == nullptr) continue;
      const ffmpeg_preset& p = r.item->data.preset;
      // A format lacks the encoder when its video codec or its audio codec names it.
      const bool lacks = p.video_codec == m.encoder || p.audio_codec == m.encoder;
      EXPECT_EQ(r.enabled, !lacks) << r.text;
      // A disabled row is not reported as a profile, so it cannot be picked.
      EXPECT_EQ(ProfileChooser_IsProfile(chooser, row), !lacks) << r.text;
      const std::string shown = "    " + Profile_DisplayName(*r.item, true);
      // The reason follows the normal text after three spaces, in parentheses.
      EXPECT_EQ(r.text, lacks ? shown + "   (" + std::string(m.reason) + ")" : shown);
      EXPECT_EQ(Profile_UnavailableReason(*r.item), lacks ? m.reason : "");
      disabled += lacks;
    }
    // Each missing encoder must disable at least two formats.
    EXPECT_GE(disabled, 2);
  }
  // The installed caps are global, so they are reset to nullopt for the tests that follow.
  Ffmpeg_SetInstalledCaps(std::nullopt);
}

TEST(ProfileChooser, CustomHeaderFirstAndShortLists) {
  auto list = ProfileList_Create();
  ProfileList_AddCustom(*list, Custom(0, "one"));
  // Same id, different descriptions, so both customs are kept.
  ProfileList_AddCustom(*list, Custom(0, "two"));
  profile_chooser_rows chooser;
  ProfileList_FillChooser(chooser, *list);
  // The built-in rows plus a Custom header and the two custom rows.
  ASSERT_EQ(chooser.RowCount(), 6 + Ffmpeg_PresetCount() + 3);
  EXPECT_EQ(chooser.Rows()[0].text, "Custom");
  EXPECT_EQ(chooser.Rows()[2].text, "    Custom  MPEG-4   <two>");
  EXPECT_EQ(chooser.Rows()[3].text, "Video");
  // The description matches without regard to letter case.
  EXPECT_EQ(ProfileChooser_RowOf(chooser, *list, 0, "TWO"), 2);
  // An unmatched description falls back to the first row with id 0, which is "one".
  EXPECT_EQ(ProfileChooser_RowOf(chooser, *list, 0, "none"), 1);

  // A short list shows all its rows; an unknown category gets an empty header.
  profile_list small;
  auto odd = Custom(0, "odd");
  odd->data.preset.category = 7;
  // Plain Add takes the unknown category, which AddCustom would refuse.
  ProfileList_Add(small, std::move(odd));
  ProfileList_FillChooser(chooser, small);
  ASSERT_EQ(chooser.RowCount(), 2);
  // Category 7 has no caption, so its header row's text is empty.
  EXPECT_EQ(chooser.Rows()[0].text, "");
  EXPECT_EQ(chooser.VisibleRows(), 2);
  const profile_list empty;
  // An empty list gives no rows at all, not even headers.
  ProfileList_FillChooser(chooser, empty);
  EXPECT_EQ(chooser.RowCount(), 0);
}

}  // namespace
