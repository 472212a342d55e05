/*
 * Implements the editor's rules on a working copy of one profile. The free functions build choice
 * lists limited by the preset or the encoder, find the row nearest a stored value and give a
 * description a free ", Custom #n" suffix. profile_edit_rules builds its lists in the constructor,
 * and each field exit or choice writes only to the copy, normalising it afterwards. Save alone
 * touches the shared list, which is held by reference and must outlive the object.
 */
#include "profiles/profile_edit_rules.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "foundation/string_utils.h"

namespace {

constexpr std::string_view kCustomMark = ", Custom #";

// A cell that isn't a 64-bit integer reads as -1; an integer is narrowed by a plain cast.
std::int32_t ToInt32(const kest_value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<std::int32_t>(*i);
  return -1;
}

bool InRange(double v, double min, double max) {
  return v >= min && v <= max;
}

// The whole text as a decimal integer.
bool WholeInt(std::string_view text, std::int32_t& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, value);
  // The number must fill the whole text: "720" gives 720, while "720p", " 720" or a value beyond
  // int32 fail.
  return r.ec == std::errc() && r.ptr == end;
}

// True for spaces, control bytes and ASCII punctuation except '_'; bytes from 128 up count as word
// characters.
bool IsBlankOrPunct(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 32 ||
         (u < 128 && (u < '0' || (u > '9' && u < 'A') || (u > 'Z' && u < 'a') || u > 'z') &&
          c != '_');
}

}  // namespace

std::string ProfileEdit_IntText(std::int32_t value) {
  return value == -1 ? std::string("Auto") : Int_Format(value);
}

std::string ProfileEdit_FpsText(double fps) {
  return fps == -1 ? std::string("Auto") : Float_ToStr(fps, 2);
}

std::vector<std::string> ProfileEdit_FpsChoices(const ffmpeg_preset& p) {
  // Fractional rates show with two decimals (24000/1001 as 23.98); each is kept within
  // min_fps..max_fps inclusive.
  static constexpr double kRates[] = {
      5, 12, 15, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
  std::vector<std::string> rows{"Auto"};
  for (const double r : kRates)
    if (InRange(r, p.min_fps, p.max_fps)) rows.push_back(Float_ToStr(r, 2));
  return rows;
}

std::vector<std::string> ProfileEdit_VideoBitrateChoices(const ffmpeg_preset& p) {
  static constexpr std::int32_t kRates[] = {8,    16,   32,   64,   80,   128,  160,  192,
                                            256,  512,  768,  1000, 1500, 2000, 2500, 3000,
                                            3500, 4000, 5000, 6000, 7000, 8000};
  std::vector<std::string> rows{"Auto"};
  for (const std::int32_t r : kRates)
    if (r >= p.min_video_bitrate && r <= p.max_video_bitrate) rows.push_back(Int_Format(r));
  return rows;
}

std::vector<audio_format_row> ProfileEdit_AudioFormats(const profile_item& item) {
  std::vector<audio_format_row> rows;
  // No audio means no rows at all, not even "Auto", so AudioFormatRow then finds -1.
  if (!item.data.has_audio) return rows;
  rows.push_back({"Auto", -1, -1});
  const auto rates = Ffmpeg_SampleRates();
  // Stereo before mono, each in reverse of Ffmpeg_SampleRates' order; a pair is kept when the
  // codec accepts it with the bit rate open (-1).
  for (const std::int32_t channels : {2, 1}) {
    for (auto it = rates.rbegin(); it != rates.rend(); ++it) {
      if (!Ffmpeg_IsAudioComboValid(item.data.preset.audio_codec, *it, channels, -1)) continue;
      rows.push_back(
          {std::string(channels == 2 ? "Stereo" : "Mono") + "  " + Int_Format(*it) + " Hz", *it,
           channels});
    }
  }
  return rows;
}

std::vector<audio_bitrate_row> ProfileEdit_AudioBitrates(const profile_item& item) {
  std::vector<audio_bitrate_row> rows{{"Auto", -1}};
  const ffmpeg_preset& p = item.data.preset;
  // Bit rates are listed only when rate and channel count are fixed and the format has a bit-rate
  // limit; otherwise just "Auto".
  if (p.max_audio_bitrate == -1 || p.sample_rate == -1 || p.channels == -1) return rows;
  for (const std::int32_t kbps : Ffmpeg_AudioBitrates())
    if (Ffmpeg_IsAudioComboValid(p.audio_codec, p.sample_rate, p.channels, kbps))
      rows.push_back({Int_Format(kbps) + " kbps", kbps});
  return rows;
}

int ProfileEdit_NearestAudioFormat(const std::vector<audio_format_row>& rows,
                                   std::int32_t sample_rate, std::int32_t channels) {
  std::int64_t best = INT64_MAX;
  int chosen = -1;
  for (int i = 0; i < static_cast<int>(rows.size()) && best != 0; ++i) {
    const audio_format_row& r = rows[static_cast<std::size_t>(i)];
    // The channel penalty goes only into the stored best, raising the bar later rows must beat.
    // For 44100 Hz mono over Auto, Stereo 48000, Stereo 44100, Mono 48000, Mono 44100, the best
    // runs 52101, 11900, 8000, 3900, 0, so Mono 44100 is chosen and 0 ends the loop.
    const std::int64_t d = std::llabs(std::int64_t{r.sample_rate} - sample_rate);
    if (d < best) {
      chosen = i;
      best = d + (r.channels != channels ? 8000 : 0);
    }
  }
  return chosen;
}

int ProfileEdit_NearestAudioBitrate(const std::vector<audio_bitrate_row>& rows, std::int32_t kbps) {
  std::int64_t best = INT64_MAX;
  int chosen = -1;
  for (int i = 0; i < static_cast<int>(rows.size()) && best != 0; ++i) {
    // Strict < keeps the first of equally near rows: for 144 kbps, 128 beats 160 (both 16 away);
    // an exact match stops the loop.
    const std::int64_t d = std::llabs(std::int64_t{rows[static_cast<std::size_t>(i)].kbps} - kbps);
    if (d < best) {
      chosen = i;
      best = d;
    }
  }
  return chosen;
}

std::vector<resolution_entry> ProfileEdit_ResolutionMenu(const ffmpeg_preset& p) {
  std::vector<resolution_entry> entries;
  const var_list rows = ProfileChoices_Resolutions();
  for (int i = 0; i < rows.RowCount(); ++i) {
    const std::int32_t w = ToInt32(rows.Cell(i, 1));
    const std::int32_t h = ToInt32(rows.Cell(i, 2));
    // 0 x 0 rows are separators and stay whatever the limits.
    if (w == 0 && h == 0) {
      entries.push_back({"", 0, 0, true});
      continue;
    }
    // -1 x -1 is the original size, kept for every format; other sizes must fit both limits
    // inclusive.
    const bool original = w == -1 && h == -1;
    const bool fits =
        w >= p.min_width && w <= p.max_width && h >= p.min_height && h <= p.max_height;
    if (original || fits) entries.push_back({std::get<std::string>(rows.Cell(i, 0)), w, h, false});
  }
  return entries;
}

std::string ProfileDesc_MakeUnique(const profile_list& list, std::int32_t id,
                                   std::string_view description) {
  std::string base(description);
  std::int64_t counter = 1;
  // The returned position is used as 1-based, with 0 meaning the mark is absent.
  if (const std::size_t pos = Str_PosText(kCustomMark, base, 1); pos != 0) {
    const std::size_t from = pos - 1 + kCustomMark.size();
    std::size_t end = from;
    while (end < base.size() && !IsBlankOrPunct(base[end])) ++end;
    const std::string_view run = std::string_view(base).substr(from, end - from);
    std::int64_t n = 0;
    const auto r = std::from_chars(run.data(), run.data() + run.size(), n);
    counter = (!run.empty() && r.ec == std::errc() && r.ptr == run.data() + run.size()) ? n : 1;
    // Only the mark and its run are cut: "Web, Custom #2 (x)" becomes "Web (x)", and candidates
    // start at "Web (x), Custom #2".
    base.erase(pos - 1, end - (pos - 1));
  }
  std::string candidate;
  do {
    candidate = base + std::string(kCustomMark) + Int_Format(counter);
    ++counter;
  } while (ProfileList_Find(list, id, candidate, true) != -1);
  return candidate;
}

// profile_edit_rules

profile_edit_rules::profile_edit_rules(profile_list& list, int index)
    : list_(list), profile_index_(index), working_(std::make_unique<profile_item>()) {
  // An index outside the list falls back to item 0; with an empty list the copy stays
  // default-built.
  const profile_item* source = ProfileList_Get(list, index);
  if (source == nullptr) source = ProfileList_Get(list, 0);
  if (source != nullptr) Profile_CopyData(*working_, *source);
  // A built-in profile can only be saved as a new one; SetSaveAsNew keeps this.
  save_as_new_ = working_->data.is_builtin != 0;
  resize_modes_ = ProfileChoices_ResizeModes();
  // Built once for the opened profile; only audio_bitrates_ is rebuilt later, by
  // SelectAudioFormat.
  speeds_ = ProfileChoices_Speeds(Values().speed_mask);
  audio_formats_ = ProfileEdit_AudioFormats(*working_);
  audio_bitrates_ = ProfileEdit_AudioBitrates(*working_);
}

void profile_edit_rules::SetDescription(std::string_view text) {
  working_->data.SetDescription(Utf8_Prefix(text, kProfileDescriptionMax));
}

std::string profile_edit_rules::OrigNameText() const {
  const profile_item* base = ProfileList_Get(list_, ProfileList_FindBuiltin(list_, Values().id));
  if (base == nullptr) base = ProfileList_Get(list_, 0);
  return "Original name: " + (base != nullptr ? Profile_DisplayName(*base, false) : std::string());
}

std::string profile_edit_rules::WidthText() const {
  return HasVideo() ? ProfileEdit_IntText(Values().width) : std::string();
}

std::string profile_edit_rules::HeightText() const {
  return HasVideo() ? ProfileEdit_IntText(Values().height) : std::string();
}

std::string profile_edit_rules::FpsText() const {
  return ProfileEdit_FpsText(Values().fps);
}

std::string profile_edit_rules::VideoBitrateText() const {
  return ProfileEdit_IntText(Values().video_bitrate);
}

std::int32_t profile_edit_rules::SizeFromText(std::string_view text, std::int32_t min,
                                              std::int32_t max) const {
  std::int32_t v = -1;
  // Leading digits count, then the limits: with 16..4096, "720px" gives 720 and "8000" gives -1
  // (Auto), not a clamped value.
  if (!WholeInt(Str_DigitsPrefix(text), v)) return -1;
  return v >= min && v <= max ? v : -1;
}

void profile_edit_rules::WidthExit(std::string_view text) {
  if (!HasVideo()) return;
  Mutable().width = SizeFromText(text, Values().min_width, Values().max_width);
  Profile_Normalize(*working_);
}

void profile_edit_rules::HeightExit(std::string_view text) {
  if (!HasVideo()) return;
  Mutable().height = SizeFromText(text, Values().min_height, Values().max_height);
  Profile_Normalize(*working_);
}

void profile_edit_rules::ChooseResolution(std::int32_t width, std::int32_t height) {
  if (!HasVideo()) return;
  Mutable().width = width;
  Mutable().height = height;
  Profile_Normalize(*working_);
}

void profile_edit_rules::FpsExit(std::string_view text) {
  double fps = -1;
  if (!Str_ToFloat(text, fps)) fps = -1;
  Mutable().fps = fps;
  Profile_Normalize(*working_);
}

void profile_edit_rules::VideoBitrateExit(std::string_view text) {
  std::int32_t kbps = -1;
  // The whole text must be an integer, so "1500k" means Auto (-1).
  if (!WholeInt(text, kbps)) kbps = -1;
  Mutable().video_bitrate = kbps;
  Profile_Normalize(*working_);
}

int profile_edit_rules::ResizeModeRow() const {
  return resize_modes_.FindRow(1, std::int64_t{Values().resize_mode});
}

int profile_edit_rules::SpeedRow() const {
  return speeds_.FindRow(1, std::int64_t{Values().speed});
}

void profile_edit_rules::SelectResizeMode(int row) {
  if (HasVideo() && row >= 0 && row < resize_modes_.RowCount())
    Mutable().resize_mode = ToInt32(resize_modes_.Cell(row, 1));
}

void profile_edit_rules::SelectSpeed(int row) {
  if (HasSpeeds() && row >= 0 && row < speeds_.RowCount())
    Mutable().speed = ToInt32(speeds_.Cell(row, 1));
}

int profile_edit_rules::AudioFormatRow() const {
  return ProfileEdit_NearestAudioFormat(audio_formats_, Values().sample_rate, Values().channels);
}

int profile_edit_rules::AudioBitrateRow() const {
  return ProfileEdit_NearestAudioBitrate(audio_bitrates_, Values().audio_bitrate);
}

void profile_edit_rules::SelectAudioFormat(int row) {
  if (!HasAudio() || row < 0 || row >= static_cast<int>(audio_formats_.size())) return;
  Mutable().sample_rate = audio_formats_[static_cast<std::size_t>(row)].sample_rate;
  Mutable().channels = audio_formats_[static_cast<std::size_t>(row)].channels;
  // Accepted bit rates depend on the format; audio_bitrate itself stays, and AudioBitrateRow shows
  // the nearest row of the new list.
  audio_bitrates_ = ProfileEdit_AudioBitrates(*working_);
}

void profile_edit_rules::SelectAudioBitrate(int row) {
  if (!HasAudio() || row < 0 || row >= static_cast<int>(audio_bitrates_.size())) return;
  Mutable().audio_bitrate = audio_bitrates_[static_cast<std::size_t>(row)].kbps;
}

bool profile_edit_rules::Save() {
  const std::int32_t id = Values().id;
  if (save_as_new_) {
    // A new profile repeating exactly the description of one with this id is renamed before it is
    // added.
    if (ProfileList_Find(list_, id, Values().description, true) != -1)
      working_->data.SetDescription(ProfileDesc_MakeUnique(list_, id, Values().description));
    auto item = std::make_unique<profile_item>();
    Profile_CopyData(*item, *working_);
    // The saved copy is always custom and in the custom category, even when opened from a
    // built-in.
    item->data.is_builtin = 0;
    item->data.preset.category = kCategoryCustom;
    if (ProfileList_AddCustom(list_, std::move(item)) == -1) return false;
    profile_index_ = ProfileList_Find(list_, id, Values().description, true);
  } else {
    const int clash = ProfileList_Find(list_, id, Values().description, true);
    // Keeping the opened profile's own description is no clash; matching another profile's is, and
    // renames the copy.
    if (clash != -1 && clash != profile_index_)
      working_->data.SetDescription(ProfileDesc_MakeUnique(list_, id, Values().description));
    profile_item* target = ProfileList_Get(list_, profile_index_);
    if (target == nullptr || target->data.is_builtin != 0) {
      // Only a custom profile may be overwritten; the opened one is gone or built-in.
      profile_index_ = -1;
    } else {
      Profile_CopyData(*target, *working_);
      target->data.is_builtin = 0;
      target->data.preset.category = kCategoryCustom;
    }
  }
  return profile_index_ != -1;
}
