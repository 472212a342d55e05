#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Category codes of the formats (the profile list adds 100, Custom).
enum : std::int32_t {
  kCategoryVideo = 1,
  kCategoryAudio = 2,
  kCategoryMobile = 3,
  kCategoryWeb = 4,
  kCategoryDvd = 5,
  kCategoryEditing = 6,
};

// One built-in output format: what the user sees, what the encoder is told, the defaults a
// new profile starts from and the limits a job's values are clamped to. -1 stands for the
// input's own value (sizes, frame rates, sample rates, channels) or for an automatic choice
// (bit rates); audio-only rows hold -1 in every video limit. The defaults below are those of
// an audio-only format, so a table entry names only what it sets.
struct ffmpeg_preset {
  std::int32_t id = -1;
  std::string_view name;
  std::string_view description;
  std::int32_t category = 0;  // kCategory*; 100 for a custom profile
  std::string_view extension;
  std::string_view container;
  std::string_view video_codec;  // empty: audio-only format
  std::int32_t width = -1, height = -1;
  std::int32_t min_width = -1, min_height = -1;
  std::int32_t max_width = -1, max_height = -1;
  std::int32_t resize_mode = -1;  // 1 stretch, 2 shrink to fit, 3 best fit
  double fps = -1;
  double min_fps = -1, max_fps = -1;
  std::int32_t video_bitrate = -1;  // kbit/s
  std::int32_t min_video_bitrate = -1, max_video_bitrate = -1;
  double video_bitrate_factor = -1;
  std::int32_t speed_mask = 0;  // bit set of the speed codes 1, 2, 4, 8
  std::int32_t speed = 0;
  std::string_view audio_codec;  // encoder name, "pcm" or "libmp3lame_flv"
  std::int32_t sample_rate = -1;
  std::int32_t channels = -1;
  std::int32_t audio_bitrate = -1;  // kbit/s
  std::int32_t min_audio_bitrate = -1, max_audio_bitrate = -1;
  double audio_bitrate_factor = -1;
  std::int32_t audio_class = -1;  // first index of the audio combination table; -1 lossless
};

// Audio codec classes (first index of the combination table).
enum : std::int32_t {
  kAudioClassMp3 = 0,
  kAudioClassVorbis = 1,
  kAudioClassAac = 2,
  kAudioClassWma2 = 3,
  kAudioClassMp2 = 4,
  kAudioClassAc3 = 5,
  kAudioClassMp3Flv = 6,
  kAudioClassOpus = 7,
  kAudioClassCount = 8,
  kAudioClassNone = -1,  // no bit-rate choice: PCM and the lossless codecs
};

inline constexpr int kSampleRateCount = 8;
inline constexpr int kAudioBitrateCount = 21;

// The built-in formats, one table row each. Ids never change (custom profiles store the id of
// their base format); a new format takes the next free id and goes at the end of the table,
// so the older rows keep their places (row 15 holds id 42, ids 15..41 are at rows 16..42).
std::span<const ffmpeg_preset> Ffmpeg_Presets();
// Sample rates in Hz, ascending.
std::span<const std::int32_t> Ffmpeg_SampleRates();
// Audio bit rates in kbit/s in their stored order (128 comes before 112).
std::span<const std::int32_t> Ffmpeg_AudioBitrates();

// Number of rows of the table.
int Ffmpeg_PresetCount();
// Copy of row `index` (0..count-1); false for any other index.
bool Ffmpeg_GetPreset(int index, ffmpeg_preset& out);
// Row of the first preset with this id, or -1.
int Ffmpeg_PresetRowOfId(std::int32_t id);
// Whether a format of this id is in the table.
bool Ffmpeg_IsBuiltinId(std::int32_t id);
int Ffmpeg_SampleRateIndex(std::int32_t hz);
int Ffmpeg_AudioBitrateIndex(std::int32_t kbps);
// Entry of the combination table by indices; false for indices out of range.
bool Ffmpeg_AudioComboAllowed(int audio_class, int rate_index, bool stereo, int bitrate_index);
// Whether the encoder accepts the audio combination; kbps -1 asks whether any bit rate fits.
bool Ffmpeg_IsAudioComboValid(std::string_view codec, std::int32_t hz, std::int32_t channels,
                              std::int32_t kbps);
// Brings a profile's video values into the ranges every codec accepts; -1 passes unchanged.
void Ffmpeg_NormalizeVideo(std::string_view codec, std::int32_t& width, std::int32_t& height,
                           double& fps, std::int32_t& kbps);

// What the program knows of one encoder that a format names, beyond the format rows.
struct ffmpeg_codec {
  std::string_view name;     // the encoder's name, as the argument text passes it
  std::string_view family;   // what users call the codec ("AV1"), for messages
  std::string_view stream;   // the codec an output stream of this encoder is read as ("av1")
  std::string_view options;  // pieces always passed after the codec's bit rate and speed
  // Pieces of the speed codes 1 (normal), 2 (slow), 4 (fast), 8 (maximum speed); empty: none.
  std::string_view speed_normal, speed_slow, speed_fast, speed_max;
  bool lossless = false;  // takes no bit rate (like PCM and FLAC)
  // Sample rates the encoder takes, when it takes only a few (Opus: 48, 24, 16, 12, 8 kHz);
  // empty: any rate.
  std::span<const std::int32_t> sample_rates;
  std::int32_t min_video_bitrate = 64, max_video_bitrate = 20000;  // for Ffmpeg_NormalizeVideo
};

// The encoders of the table; Ffmpeg_Codec finds one by its name (exact), nullptr when none.
std::span<const ffmpeg_codec> Ffmpeg_Codecs();
const ffmpeg_codec* Ffmpeg_Codec(std::string_view name);
// The encoder a row's codec text stands for: lower-cased, "xvid" and "divx" are "mpeg4",
// "libmp3lame_flv" is "libmp3lame", "pcm" is "pcm_s16le".
std::string Ffmpeg_EncoderOfCodec(std::string_view codec);
// A sample rate the encoder takes: `hz` itself, or for an encoder of few rates the smallest
// of them at or above `hz` (the largest when none is).
std::int32_t Ffmpeg_CodecSampleRate(std::string_view encoder, std::int32_t hz);
