#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "encoder/ffmpeg_caps.h"
#include "encoder/ffmpeg_presets.h"
#include "encoder/ffmpeg_tools.h"

// Progress callback of a job: (encoded seconds, output size in kB) -> whether to go on.
using ffmpeg_progress_fn = decltype(RecCB_::on_progress);

// One conversion: one input, or several inputs merged into one output.
struct ffmpeg_rec {
  media_info output{};  // requested output settings (container, video, audio)
  std::string inputs;   // input part of the argument text
  std::int32_t input_count = 0;
  std::vector<std::string> input_paths;  // the inputs' paths, in order
  std::string output_file;
  ffmpeg_progress_fn on_progress{};
  std::int32_t format_id = -1;  // built-in format row the limits come from; -1 none
  double start_sec = 0;
  double duration_sec = 0;
  bool video_on = true;
  bool audio_on = true;
  std::int32_t speed = 0;
  bool deinterlace = false;
  std::int32_t volume = -1;  // 256 = unchanged; below 0 = not given
  // The input's cover picture: its stream number and codec; -1 none. An audio output whose
  // container holds a picture keeps it.
  std::int32_t cover_index = -1;
  std::string cover_codec;
  std::string last_error;  // why the last run failed; empty after a success
  // One start writing several outputs (their names are among input_paths, output_file is
  // empty): each output is judged by the caller.
  bool several_outputs = false;
};

using ffmpeg_handle = ffmpeg_rec*;

ffmpeg_handle Ffmpeg_Create();
void Ffmpeg_Free(ffmpeg_handle job);

void Ffmpeg_AddInput(ffmpeg_handle job, std::string_view path);
void Ffmpeg_ClearInputs(ffmpeg_handle job);
void Ffmpeg_SetFormatId(ffmpeg_handle job, std::int32_t id);
void Ffmpeg_SetProgressCallback(ffmpeg_handle job, ffmpeg_progress_fn callback);
void Ffmpeg_SetStart(ffmpeg_handle job, double seconds);
void Ffmpeg_SetDuration(ffmpeg_handle job, double seconds);
void Ffmpeg_SetOutputFile(ffmpeg_handle job, std::string_view path);
void Ffmpeg_SetContainer(ffmpeg_handle job, std::string_view container);
void Ffmpeg_SetVideoCodec(ffmpeg_handle job, std::string_view codec);
void Ffmpeg_SetWidth(ffmpeg_handle job, std::int32_t width);
void Ffmpeg_SetHeight(ffmpeg_handle job, std::int32_t height);
void Ffmpeg_SetFrameRate(ffmpeg_handle job, double fps);
void Ffmpeg_SetVideoBitrate(ffmpeg_handle job, std::int32_t kbps);
void Ffmpeg_SetSpeed(ffmpeg_handle job, std::int32_t speed);
void Ffmpeg_SetDeinterlace(ffmpeg_handle job, bool on);
void Ffmpeg_SetAudioCodec(ffmpeg_handle job, std::string_view codec);
void Ffmpeg_SetSampleRate(ffmpeg_handle job, std::int32_t hz);
void Ffmpeg_SetChannels(ffmpeg_handle job, std::int32_t count);  // stores 1 or 2
void Ffmpeg_SetAudioBitrate(ffmpeg_handle job, std::int32_t kbps);
void Ffmpeg_SetVolume(ffmpeg_handle job, std::int32_t percent);  // 0..400 %, 100 % -> 256
// The cover picture of the (single) input, as the probe found it (media_info::cover_index and
// cover_codec); -1 for none.
void Ffmpeg_SetCover(ffmpeg_handle job, std::int32_t stream_index, std::string_view codec);

// Automatic video bit rate (kbit/s) of a format row for the given size and frame rate.
std::int32_t Ffmpeg_AutoVideoBitrate(const ffmpeg_preset& row, std::int32_t width,
                                     std::int32_t height, double fps);
// Score of the audio candidate (rate, channels, kbps) against the source (sample_rate,
// channels) and the target bit rate.
std::int64_t Ffmpeg_AudioScore(std::int32_t rate, std::int32_t channels, std::int32_t kbps,
                               std::int32_t source_rate, std::int32_t source_channels,
                               std::int32_t target_kbps);
// Automatic audio bit rate of a format row; may move sample_rate and channels to the best
// allowed combination. Combinations whose bit rate lies within the row's limits are preferred,
// so that no clamp afterwards leaves the codec's range. -1 when there is no choice to make.
std::int32_t Ffmpeg_AutoAudio(std::int32_t& sample_rate, std::int32_t& channels,
                              const ffmpeg_preset& row);

// Builds the argument text for the encoder described by `caps`, changing the job the way a
// conversion does: clamped video values, pcm/flac bit rate, the automatic audio choice and the
// merge filter appended to `inputs`. To show a job's text without changing it, build on a copy.
std::string Ffmpeg_BuildArgs(ffmpeg_handle job, const ffmpeg_caps& caps);
// One encoder start for several single-input jobs, each built as Ffmpeg_BuildArgs builds it
// (and changed alike): every input with its own range, then every output with its own options,
// taking its own input's streams. The inputs are numbered in the order given.
std::string Ffmpeg_BuildGroupArgs(const std::vector<ffmpeg_handle>& jobs, const ffmpeg_caps& caps);
// Runs the encoder at encoder_path with a ready argument text, passing progress to the job's
// callback, and judges the output as Ffmpeg_Convert does. `log`, when given, receives the
// encoder's console text. A start error is kept as the job's last error, then thrown.
bool Ffmpeg_RunArgs(ffmpeg_handle job, const std::string& args, std::string* log = nullptr);
// Builds the text for the installed encoder and runs it; true when the encoder succeeded and
// its output is whole: an exit status of 0 is not enough when the console text reports a
// failure to write or close the output (a full disk), a refused packet or nothing encoded, or
// when the output file is missing or empty.
bool Ffmpeg_Convert(ffmpeg_handle job, std::string* log = nullptr);

// Why the job's last run failed: the encoder's last error line, or the system's reason when
// the encoder could not be started. Empty after a run that succeeded; a run that was stopped
// keeps whatever its console text last said (the caller knows that it stopped it).
std::string Ffmpeg_GetLastError(ffmpeg_handle job);
