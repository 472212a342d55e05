#pragma once
// The rules of the profile editor without its window: a working copy of one profile, the
// choice lists it offers, what each field does to the copy when the user leaves it, and
// saving the copy as a new custom profile or over the custom profile that was opened.
// Built-in profiles are never changed.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/output_profile_list.h"

// Characters (not bytes) a description keeps.
inline constexpr std::size_t kProfileDescriptionMax = 64;
inline constexpr std::string_view text_profile_not_saved = "Profile couldn't be saved.";

struct audio_format_row {
  std::string caption;  // "Stereo  44100 Hz"; "Auto" for the input's own format
  std::int32_t sample_rate = -1;
  std::int32_t channels = -1;
};

struct audio_bitrate_row {
  std::string caption;  // "160 kbps"; "Auto"
  std::int32_t kbps = -1;
};

// One row of the resolution menu: a separator, or an entry that sets width and height.
struct resolution_entry {
  std::string caption;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool separator = false;
};

// "Auto", then the common frame rates within the format's limits ("23.98", "25", ...).
std::vector<std::string> ProfileEdit_FpsChoices(const ffmpeg_preset& p);
// "Auto", then the common video bit rates within the format's limits.
std::vector<std::string> ProfileEdit_VideoBitrateChoices(const ffmpeg_preset& p);
// "Auto", then every stereo and mono format the encoder accepts for the audio codec, highest
// rate first; empty for a profile without audio.
std::vector<audio_format_row> ProfileEdit_AudioFormats(const profile_item& item);
// "Auto", then (only for a fixed rate and channel count and a bit-rate limit) every bit rate
// the encoder accepts for that format, in the stored order.
std::vector<audio_bitrate_row> ProfileEdit_AudioBitrates(const profile_item& item);
// The row nearest the rate, a different channel count counting as 8000 Hz away; -1 when empty.
int ProfileEdit_NearestAudioFormat(const std::vector<audio_format_row>& rows,
                                   std::int32_t sample_rate, std::int32_t channels);
// The first row nearest the bit rate; -1 when empty.
int ProfileEdit_NearestAudioBitrate(const std::vector<audio_bitrate_row>& rows, std::int32_t kbps);
// The resolution rows the format can take ("Original Size" always), separators kept in place.
std::vector<resolution_entry> ProfileEdit_ResolutionMenu(const ffmpeg_preset& p);
// The description with ", Custom #n" (n counting up from the number it already carries, or 1)
// that no profile of this id has yet.
std::string ProfileDesc_MakeUnique(const profile_list& list, std::int32_t id,
                                   std::string_view description);
// A frame rate or a size as the editor shows it: "Auto" for -1.
std::string ProfileEdit_FpsText(double fps);
std::string ProfileEdit_IntText(std::int32_t value);

class profile_edit_rules {
 public:
  // Works on a copy of the profile at `index` (item 0 when the index is outside the list).
  profile_edit_rules(profile_list& list, int index);

  const profile_item& Working() const { return *working_; }
  const ffmpeg_preset& Values() const { return working_->data.preset; }
  bool HasVideo() const { return working_->data.has_video; }
  bool HasAudio() const { return working_->data.has_audio; }
  // Speeds are offered only for video formats that have a choice.
  bool HasSpeeds() const { return HasVideo() && Values().speed_mask != 0; }
  bool IsBuiltin() const { return working_->data.is_builtin != 0; }

  bool SaveAsNew() const { return save_as_new_; }
  // "Save as new profile" can be cleared only for a custom profile.
  void SetSaveAsNew(bool ticked) { save_as_new_ = ticked || IsBuiltin(); }
  void SetDescription(std::string_view text);
  // "Original name: " and the narrow name of the built-in format the profile derives from.
  std::string OrigNameText() const;

  // Texts of the video fields: "Auto" for -1, empty without video.
  std::string WidthText() const;
  std::string HeightText() const;
  std::string FpsText() const;
  std::string VideoBitrateText() const;

  // Leaving a field: the text is read, brought into the format's limits and normalised.
  void WidthExit(std::string_view text);
  void HeightExit(std::string_view text);
  void FpsExit(std::string_view text);
  void VideoBitrateExit(std::string_view text);
  void ChooseResolution(std::int32_t width, std::int32_t height);

  const var_list& ResizeModes() const { return resize_modes_; }
  const var_list& Speeds() const { return speeds_; }
  // Rows of the lists matching the copy's values, -1 when none does.
  int ResizeModeRow() const;
  int SpeedRow() const;
  void SelectResizeMode(int row);
  void SelectSpeed(int row);

  const std::vector<audio_format_row>& AudioFormats() const { return audio_formats_; }
  const std::vector<audio_bitrate_row>& AudioBitrates() const { return audio_bitrates_; }
  int AudioFormatRow() const;
  int AudioBitrateRow() const;
  // Takes the row's format and rebuilds the bit-rate list for it.
  void SelectAudioFormat(int row);
  void SelectAudioBitrate(int row);

  // Adds the copy as a new custom profile, or writes it over the opened custom profile, with
  // a description made unique where it clashes. False when the list did not take it (the
  // window then says text_profile_not_saved and stays open).
  bool Save();
  int ProfileIndex() const { return profile_index_; }

 private:
  ffmpeg_preset& Mutable() { return working_->data.preset; }
  std::int32_t SizeFromText(std::string_view text, std::int32_t min, std::int32_t max) const;

  profile_list& list_;
  int profile_index_;
  std::unique_ptr<profile_item> working_;
  bool save_as_new_;
  var_list resize_modes_;
  var_list speeds_;
  std::vector<audio_format_row> audio_formats_;
  std::vector<audio_bitrate_row> audio_bitrates_;
};
