// Every format against the inputs a user may bring, with the real encoder: every audio codec
// class at sample rates from 8000 to 96000 Hz in mono, stereo and 5.1, and every video format
// at 1920 x 1080 and at the smallest size it accepts. The clips are made once per run; the
// conversions share the machine's cores. Label "long": `make test-long` runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <tuple>

#include "input_matrix_util.h"

namespace {

using namespace input_matrix;

class InputMatrix : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(PrepareRun("flenmark_inputs"));
    ASSERT_FALSE(dir_->empty());
    audio_ = new std::vector<input_clip>;
    video_ = new std::vector<input_clip>;
    std::vector<std::string> audio_args, video_args;
    for (const int rate : {8000, 11025, 22050, 44100, 48000, 96000})
      for (const int channels : {1, 2, 6}) {
        audio_->push_back(AudioClip(*dir_, rate, channels));
        audio_args.push_back(AudioClipArgs(rate, channels));
      }
    // 1920 x 1080 and every smallest size of a video row.
    std::set<std::pair<int, int>> sizes = {{1920, 1080}};
    for (const ffmpeg_preset& p : Ffmpeg_Presets())
      if (!p.video_codec.empty()) sizes.insert({p.min_width, p.min_height});
    for (const auto& [w, h] : sizes) {
      video_->push_back(VideoClip(*dir_, w, h));
      video_args.push_back(VideoClipArgs(w, h));
    }
    for (const std::string& f : MakeClips(*audio_, audio_args)) ADD_FAILURE() << "clip: " << f;
    for (const std::string& f : MakeClips(*video_, video_args)) ADD_FAILURE() << "clip: " << f;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
    delete audio_;
    delete video_;
    Ffmpeg_SetInstalledCaps(std::nullopt);
  }

  static fs::path* dir_;
  static std::vector<input_clip>* audio_;
  static std::vector<input_clip>* video_;
};

fs::path* InputMatrix::dir_ = nullptr;
std::vector<input_clip>* InputMatrix::audio_ = nullptr;
std::vector<input_clip>* InputMatrix::video_ = nullptr;

// Each format that takes the input's own sample rate and channels (rows with fixed audio
// settings resample every input the same way), once per distinct audio path: container,
// codec and the values the automatic bit rate depends on.
TEST_F(InputMatrix, EveryAudioCodecClassTakesEveryRateAndLayout) {
  std::vector<task> tasks;
  std::set<std::tuple<std::string_view, std::string_view, double, int, int>> seen;
  for (const ffmpeg_preset& p : Ffmpeg_Presets()) {
    if (p.audio_codec.empty() || (p.sample_rate != -1 && p.channels != -1)) continue;
    if (!seen.insert({p.container, p.audio_codec, p.audio_bitrate_factor, p.min_audio_bitrate,
                      p.max_audio_bitrate})
             .second)
      continue;
    for (const input_clip& c : *audio_) tasks.push_back({&p, &c});
  }
  const std::vector<std::string> failures = RunAll(tasks, *dir_);
  for (const std::string& f : failures) ADD_FAILURE() << f;
  std::printf("%zu/%zu audio conversions\n", tasks.size() - failures.size(), tasks.size());
}

TEST_F(InputMatrix, EveryVideoFormatTakesFullHdAndItsSmallestSize) {
  std::vector<task> tasks;
  for (const ffmpeg_preset& p : Ffmpeg_Presets()) {
    if (p.video_codec.empty()) continue;
    const std::string smallest = std::to_string(p.min_width) + "x" + std::to_string(p.min_height);
    for (const input_clip& c : *video_)
      if (c.name == "1920x1080" || c.name == smallest) tasks.push_back({&p, &c});
  }
  const std::vector<std::string> failures = RunAll(tasks, *dir_);
  for (const std::string& f : failures) ADD_FAILURE() << f;
  std::printf("%zu/%zu video conversions\n", tasks.size() - failures.size(), tasks.size());
}

}  // namespace
