// The profile editor's rules without its window: what the fields show, what leaving them
// does to the working copy, the choice lists, and saving custom profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/kest_config.h"
#include "profiles/profile_edit_rules.h"
#include "profiles/profile_persistence.h"

namespace {

// The profile is found by a linear search on preset names. If none matches, a non-fatal failure is
// recorded and -1 is returned to the caller.
int RowOfName(const profile_list& list, std::string_view name) {
  for (int i = 0; i < ProfileList_Count(list); ++i)
    if (ProfileList_Get(list, i)->data.preset.name == name) return i;
  ADD_FAILURE() << "no profile " << name;
  return -1;
}

std::vector<std::string> FormatCaptions(const profile_edit_rules& r) {
  std::vector<std::string> c;
  for (const auto& row : r.AudioFormats()) c.push_back(row.caption);
  return c;
}

std::vector<std::string> BitrateCaptions(const profile_edit_rules& r) {
  std::vector<std::string> c;
  for (const auto& row : r.AudioBitrates()) c.push_back(row.caption);
  return c;
}

// Opens the editor on a profile, saves as it stands, returns the saved index.
int SaveCopy(profile_list& list, int index) {
  profile_edit_rules r(list, index);
  // Save is checked without stopping the test. The index read afterwards can differ from the one
  // opened, because saving a built-in adds a custom profile.
  EXPECT_TRUE(r.Save());
  return r.ProfileIndex();
}

}  // namespace

TEST(ProfileEditRules, AudioOnlyProfileHasNoVideoAndAllSixteenFormats) {
  auto list = ProfileList_Create();
  profile_edit_rules r(*list, RowOfName(*list, "MP3"));
  EXPECT_FALSE(r.HasVideo());
  EXPECT_FALSE(r.HasSpeeds());
  EXPECT_EQ(r.WidthText(), "");
  EXPECT_EQ(r.HeightText(), "");
  const auto captions = FormatCaptions(r);
  // The 17 captions are Auto, eight stereo rates from 48000 down to 8000 Hz, then the same eight
  // rates in mono.
  ASSERT_EQ(captions.size(), 17u);
  EXPECT_EQ(captions[0], "Auto");
  EXPECT_EQ(captions[1], "Stereo  48000 Hz");
  EXPECT_EQ(captions[8], "Stereo  8000 Hz");
  EXPECT_EQ(captions[9], "Mono  48000 Hz");
  EXPECT_EQ(r.AudioFormatRow(), 0);  // Auto
  EXPECT_TRUE(r.IsBuiltin());
  EXPECT_TRUE(r.SaveAsNew());
  r.SetSaveAsNew(false);
  EXPECT_TRUE(r.SaveAsNew());  // a built-in profile is always saved as a new one
  EXPECT_EQ(r.OrigNameText(), "Original name: MP3 <MPEG Audio Layer III>");
}

TEST(ProfileEditRules, AudioBitratesFollowTheChosenFormat) {
  auto list = ProfileList_Create();
  profile_edit_rules r(*list, RowOfName(*list, "WebM"));
  // While the sample rate is automatic, the only bit rate offered is Auto.
  EXPECT_EQ(BitrateCaptions(r), std::vector<std::string>{"Auto"});  // automatic sample rate

  const auto formats = FormatCaptions(r);
  const auto it = std::find(formats.begin(), formats.end(), "Stereo  8000 Hz");
  ASSERT_NE(it, formats.end());
  // Choosing a format row writes both its sample rate and its channel count into the working
  // values.
  r.SelectAudioFormat(static_cast<int>(it - formats.begin()));
  EXPECT_EQ(r.Values().sample_rate, 8000);
  EXPECT_EQ(r.Values().channels, 2);
  const auto bitrates = BitrateCaptions(r);
  ASSERT_GE(bitrates.size(), 3u);
  EXPECT_EQ(bitrates[0], "Auto");
  EXPECT_EQ(bitrates[1], "12 kbps");
  EXPECT_EQ(bitrates.back(), "80 kbps");
  // Every row is one the encoder takes, in the stored order of the bit-rate table.
  std::vector<std::string> expected{"Auto"};
  // The expected list is built from the bit-rate table, filtered to the 12 to 80 kbps range the
  // test expects and to combinations the encoder accepts, so the editor's rows must match the
  // table's order exactly.
  for (const std::int32_t kbps : Ffmpeg_AudioBitrates())
    if (kbps >= 12 && kbps <= 80 && Ffmpeg_IsAudioComboValid("libvorbis", 8000, 2, kbps))
      expected.push_back(std::to_string(kbps) + " kbps");
  EXPECT_EQ(bitrates, expected);

  r.SelectAudioBitrate(static_cast<int>(bitrates.size()) - 1);
  EXPECT_EQ(r.Values().audio_bitrate, 80);
  EXPECT_EQ(r.AudioBitrateRow(), static_cast<int>(bitrates.size()) - 1);
}

// The newer formats offer their codecs' choices: Opus only its sample rates, Apple Lossless no
// bit rate, the video codecs their speeds and bit-rate limits.
TEST(ProfileEditRules, NewerFormatsOfferTheirCodecsChoices) {
  auto list = ProfileList_Create();
  profile_edit_rules opus(*list, ProfileList_FindBuiltin(*list, 47));
  EXPECT_EQ(FormatCaptions(opus),
            (std::vector<std::string>{"Auto", "Stereo  48000 Hz", "Stereo  24000 Hz",
                                      "Stereo  16000 Hz", "Stereo  8000 Hz", "Mono  48000 Hz",
                                      "Mono  24000 Hz", "Mono  16000 Hz", "Mono  8000 Hz"}));
  // With stereo at 48 kHz chosen, every table rate from 16 to 512 kbps is offered, with no further
  // filtering.
  opus.SelectAudioFormat(1);
  std::vector<std::string> expected{"Auto"};
  for (const std::int32_t kbps : Ffmpeg_AudioBitrates())
    if (kbps >= 16 && kbps <= 512) expected.push_back(std::to_string(kbps) + " kbps");
  EXPECT_EQ(BitrateCaptions(opus), expected);
  // Mono at 48 kHz.
  opus.SelectAudioFormat(5);
  EXPECT_EQ(opus.Values().sample_rate, 48000);
  EXPECT_EQ(opus.Values().channels, 1);

  // Apple Lossless offers all sixteen formats, but after a format is chosen the bit-rate list
  // still holds only Auto.
  profile_edit_rules alac(*list, ProfileList_FindBuiltin(*list, 48));
  EXPECT_EQ(FormatCaptions(alac).size(), 17u);
  alac.SelectAudioFormat(1);
  EXPECT_EQ(BitrateCaptions(alac), std::vector<std::string>{"Auto"});

  // For each of these built-in ids, the video bit rate typed in is clamped to the range 8 to 40000
  // kbps, so 90000 becomes 40000 and 2 becomes 8.
  for (const std::int32_t id : {43, 44, 46, 52}) {
    profile_edit_rules video(*list, ProfileList_FindBuiltin(*list, id));
    SCOPED_TRACE(id);
    EXPECT_TRUE(video.HasVideo());
    EXPECT_TRUE(video.HasSpeeds());
    EXPECT_EQ(video.Speeds().RowCount(), 4);
    video.VideoBitrateExit("90000");
    EXPECT_EQ(video.Values().video_bitrate, 40000);
    video.VideoBitrateExit("2");
    EXPECT_EQ(video.Values().video_bitrate, 8);
  }
}

TEST(ProfileEditRules, NearestAudioRows) {
  // An automatic rate and channel count maps to row 0. Exact pairs map to their own row. 32000 Hz
  // stereo maps to row 2, 44100 Hz stereo, which is 12100 Hz away against 16000 Hz for the 48000
  // row.
  const std::vector<audio_format_row> formats = {{"Auto", -1, -1},
                                                 {"Stereo  48000 Hz", 48000, 2},
                                                 {"Stereo  44100 Hz", 44100, 2},
                                                 {"Mono  48000 Hz", 48000, 1},
                                                 {"Mono  44100 Hz", 44100, 1}};
  struct fcase {
    std::int32_t rate, channels;
    int row;
  } fcases[] = {{-1, -1, 0}, {44100, 1, 4}, {44100, 2, 2}, {48000, 2, 1}, {32000, 2, 2}};
  for (const auto& c : fcases)
    EXPECT_EQ(ProfileEdit_NearestAudioFormat(formats, c.rate, c.channels), c.row)
        << c.rate << " " << c.channels;
  // A request of 120 kbps is 8 away from both 128 and 112, and the first of those rows wins. An
  // empty list gives -1.
  const std::vector<audio_bitrate_row> rates = {{"Auto", -1}, {"128 kbps", 128}, {"112 kbps", 112}};
  EXPECT_EQ(ProfileEdit_NearestAudioBitrate(rates, -1), 0);
  EXPECT_EQ(ProfileEdit_NearestAudioBitrate(rates, 120), 1);  // first of two equally near
  EXPECT_EQ(ProfileEdit_NearestAudioBitrate(rates, 100), 2);
  EXPECT_EQ(ProfileEdit_NearestAudioBitrate({}, 100), -1);
}

TEST(ProfileEditRules, LeavingVideoFields) {
  auto list = ProfileList_Create();
  // Width and frame rate read the number at the start of the text ("320px" gives 320, "29.97 fps"
  // gives 29.97), but bit rate accepts only a text that is wholly a number. An out-of-range width
  // falls back to Auto, while frame rate and bit rate are clamped (120 to 60, 90000 to 40000).
  struct edit_case {
    const char* profile;
    const char* field;  // "w", "h", "fps", "kbps"
    const char* typed;
    const char* shown;
  } cases[] = {
      {"3GP Minimal", "w", "5000", "Auto"},  // beyond the limit of 4096
      {"3GP Minimal", "w", "63", "Auto"},    // below 64
      {"3GP Minimal", "w", "320px", "320"},  // the number at the start
      {"MPEG-2", "w", "721", "724"},         // multiples of 4
      {"MPEG-2", "h", "abc", "Auto"},
      {"MPEG-4", "fps", "abc", "Auto"},
      {"MPEG-4", "fps", "29.97 fps", "29.97"},
      {"MPEG-4", "fps", "120", "60"},  // clamped
      {"MPEG-4", "kbps", "1500", "1500"},
      {"MPEG-4", "kbps", "1500 kbps", "Auto"},  // the whole text must be a number
      {"MPEG-4", "kbps", "Auto", "Auto"},
      {"MPEG-4", "kbps", "90000", "40000"},
  };
  for (const auto& c : cases) {
    // Each case opens a fresh editor, so no edit carries over into the next case.
    profile_edit_rules r(*list, RowOfName(*list, c.profile));
    const std::string field = c.field;
    std::string shown;
    if (field == "w") {
      r.WidthExit(c.typed);
      shown = r.WidthText();
    } else if (field == "h") {
      r.HeightExit(c.typed);
      shown = r.HeightText();
    } else if (field == "fps") {
      r.FpsExit(c.typed);
      shown = r.FpsText();
    } else {
      r.VideoBitrateExit(c.typed);
      shown = r.VideoBitrateText();
    }
    EXPECT_EQ(shown, c.shown) << c.profile << " " << field << " " << c.typed;
  }
}

TEST(ProfileEditRules, ChoiceListsKeepToTheLimits) {
  auto list = ProfileList_Create();
  std::vector<std::string> offered;
  // Separators are skipped. DVD PAL offers only the original size and its own fixed 720x576 entry.
  for (const auto& e :
       ProfileEdit_ResolutionMenu(ProfileList_Get(*list, RowOfName(*list, "DVD PAL"))->data.preset))
    if (!e.separator) offered.push_back(e.caption);
  EXPECT_EQ(offered,
            (std::vector<std::string>{"Original Size", "720x576  (European PAL/SECAM DVD)"}));

  // MPEG-2 frame rates start at the film rate.
  const auto& mpeg2 = ProfileList_Get(*list, RowOfName(*list, "MPEG-2"))->data.preset;
  EXPECT_EQ(
      ProfileEdit_FpsChoices(mpeg2),
      (std::vector<std::string>{"Auto", "23.98", "24", "25", "29.97", "30", "50", "59.94", "60"}));
  const auto kbps = ProfileEdit_VideoBitrateChoices(mpeg2);
  EXPECT_EQ(kbps.front(), "Auto");
  EXPECT_EQ(kbps[1], "64");
  EXPECT_EQ(kbps.back(), "8000");

  profile_edit_rules dvd(*list, RowOfName(*list, "DVD PAL"));
  // Choosing -1 by -1 means the original size, so the width shows Auto.
  dvd.ChooseResolution(-1, -1);
  EXPECT_EQ(dvd.WidthText(), "Auto");
  EXPECT_EQ(dvd.ResizeModeRow(), 2);  // stretch
  // Rows do not equal the stored values: resize row 0 stores mode 3, and speed row 0 further down
  // stores speed 2.
  dvd.SelectResizeMode(0);
  EXPECT_EQ(dvd.Values().resize_mode, 3);
  EXPECT_FALSE(dvd.HasSpeeds());

  profile_edit_rules mp4(*list, RowOfName(*list, "MPEG-4"));
  EXPECT_EQ(mp4.Speeds().RowCount(), 4);
  EXPECT_EQ(mp4.SpeedRow(), 1);  // normal
  mp4.SelectSpeed(0);
  EXPECT_EQ(mp4.Values().speed, 2);
}

TEST(ProfileEditRules, SavingBuiltinTwiceMakesNumberedCustomProfiles) {
  auto list = ProfileList_Create();
  // Each save of the same built-in adds a new custom profile. The two copies sit at 0 and 1 in
  // save order, ahead of the built-ins. Each gets the next free ", Custom #n" suffix, and the list
  // grows by one per save.
  const int first = SaveCopy(*list, ProfileList_FindBuiltin(*list, 0));
  const int second = SaveCopy(*list, ProfileList_FindBuiltin(*list, 0));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(ProfileList_Get(*list, 0)->data.preset.description,
            "H.264 AVC video, AAC audio, Custom #1");
  EXPECT_EQ(ProfileList_Get(*list, 1)->data.preset.description,
            "H.264 AVC video, AAC audio, Custom #2");
  EXPECT_EQ(ProfileList_Get(*list, 1)->data.preset.category, kCategoryCustom);
  EXPECT_EQ(ProfileList_Get(*list, 1)->data.is_builtin, 0);
  EXPECT_EQ(ProfileList_Count(*list), Ffmpeg_PresetCount() + 2);
  // The built-in one is untouched.
  EXPECT_EQ(ProfileList_Get(*list, ProfileList_FindBuiltin(*list, 0))->data.preset.description,
            "H.264 AVC video, AAC audio");

  // A custom profile saved again as new counts on from its own number.
  const int third = [&] {
    // An existing custom profile is overwritten by default. Forcing save-as-new gives #3 here,
    // because #1 and #2 are already taken.
    profile_edit_rules r(*list, 0);
    EXPECT_FALSE(r.SaveAsNew());
    r.SetSaveAsNew(true);
    EXPECT_TRUE(r.Save());
    return r.ProfileIndex();
  }();
  EXPECT_EQ(ProfileList_Get(*list, third)->data.preset.description,
            "H.264 AVC video, AAC audio, Custom #3");

  // They survive the configuration file.
  config_list config("Config");
  config.SelectPath("CustomProfiles", true);
  // The custom profiles are written to a text configuration and read into a fresh config and a
  // fresh list. A first non-custom index of 3 shows that all three came back ahead of the
  // built-ins.
  Profiles_Save(*list, config);
  config_list read("Config");
  read.LoadFromText(config.SaveToText());
  auto again = ProfileList_Create();
  ASSERT_TRUE(read.SelectPath("CustomProfiles", false));
  Profiles_Load(*again, read);
  ASSERT_EQ(ProfileList_FirstNonCustom(*again), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ProfileList_Get(*again, i)->data.preset.description,
              ProfileList_Get(*list, i)->data.preset.description);
}

TEST(ProfileEditRules, OverwritingACustomProfileKeepsItsPlace) {
  auto list = ProfileList_Create();
  for (const char* desc : {"Mine", "Other"}) {
    // Two custom copies of built-in 0 are added directly, "Mine" at index 0 and "Other" at index
    // 1.
    auto item = std::make_unique<profile_item>();
    Profile_CopyData(*item, *ProfileList_Get(*list, ProfileList_FindBuiltin(*list, 0)));
    item->data.is_builtin = 0;
    item->data.preset.category = kCategoryCustom;
    item->data.SetDescription(desc);
    ProfileList_AddCustom(*list, std::move(item));
  }
  profile_edit_rules r(*list, 1);  // "Other"
  EXPECT_FALSE(r.SaveAsNew());
  r.SetDescription("mine");  // the other custom profile's description in other letter case
  r.WidthExit("640");
  // Overwriting keeps index 1 and the profile count. The description clashes with "Mine" when
  // letter case is ignored, so it gains ", Custom #1". The width edit is saved along with it.
  ASSERT_TRUE(r.Save());
  EXPECT_EQ(r.ProfileIndex(), 1);
  EXPECT_EQ(ProfileList_Count(*list), Ffmpeg_PresetCount() + 2);
  EXPECT_EQ(ProfileList_Get(*list, 0)->data.preset.description, "Mine");
  EXPECT_EQ(ProfileList_Get(*list, 1)->data.preset.description, "mine, Custom #1");
  EXPECT_EQ(ProfileList_Get(*list, 1)->data.preset.width, 640);

  // Keeping its own description is no clash.
  profile_edit_rules same(*list, 1);
  ASSERT_TRUE(same.Save());
  EXPECT_EQ(ProfileList_Get(*list, 1)->data.preset.description, "mine, Custom #1");
}

TEST(ProfileEditRules, UniqueDescriptions) {
  auto list = ProfileList_Create();
  struct ucase {
    const char* in;
    const char* out;
  } cases[] = {
      {"Plain", "Plain, Custom #1"},
      {"Plain, Custom #7", "Plain, Custom #7"},
      {"Plain, Custom #x", "Plain, Custom #1"},
      {"Plain, Custom #3 more", "Plain more, Custom #3"},
  };
  // A plain text gets #1 and a valid suffix is kept. A non-numeric suffix is replaced by #1. Text
  // after the number is moved in front of the suffix.
  for (const auto& c : cases) EXPECT_EQ(ProfileDesc_MakeUnique(*list, 0, c.in), c.out) << c.in;
  // Descriptions longer than the field are cut when typed: at 64 characters, whatever their
  // size in bytes, and never inside one.
  profile_edit_rules r(*list, 0);
  r.SetDescription(std::string(80, 'x'));
  EXPECT_EQ(r.Values().description.size(), 64u);
  const std::string e = "\xC3\xA9";             // é, two bytes
  const std::string euro = "\xE2\x82\xAC";      // €, three bytes
  const std::string note = "\xF0\x9D\x84\x9E";  // a musical G clef, four bytes
  std::string many_e;
  for (int i = 0; i < 70; ++i) many_e += e;
  r.SetDescription(many_e);
  EXPECT_EQ(std::string(r.Values().description), many_e.substr(0, 128));
  // The mixed text is 62 letters plus €, the note and é: 65 characters in 71 bytes, so é is
  // dropped at 64 characters. The 70 é's are likewise cut to 64 characters, 128 bytes. The exact
  // text is 64 characters in 67 bytes and is kept whole.
  std::string mixed = std::string(62, 'a') + euro + note + e;
  r.SetDescription(mixed);
  EXPECT_EQ(std::string(r.Values().description), std::string(62, 'a') + euro + note);
  std::string exact = std::string(63, 'a') + note;
  r.SetDescription(exact);
  EXPECT_EQ(std::string(r.Values().description), exact);
}
