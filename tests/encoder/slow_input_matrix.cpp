// Every format against the inputs a user may bring, with the real encoder: every audio codec
// class at sample rates from 8000 to 96000 Hz in mono, stereo and 5.1, and every video format
// at 1920 x 1080 and at the smallest size it accepts. The clips are made once per run; the
// conversions share the machine's cores.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "encoder/ffmpeg_caps.h"
#include "encoder/ffmpeg_job.h"
#include "encoder/ffmpeg_presets.h"
#include "foundation/graph_utils.h"

namespace {

namespace fs = std::filesystem;

bool Collect(std::string_view chunk, void* data) {
  static_cast<std::string*>(data)->append(chunk);
  return true;
}

struct input_clip {
  std::string name;
  fs::path path;
  media_info info;
};

// Runs fn(i) for i in 0..count-1 on as many threads as the machine has cores.
void ForEachParallel(std::size_t count, const std::function<void(std::size_t)>& fn) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < std::min<std::size_t>(cores, count); ++w)
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) fn(i);
    });
  for (std::thread& t : workers) t.join();
}

// Fills a job from a fresh copy of the format and the input, by the batch driver's rules.
void FillJob(ffmpeg_handle job, ffmpeg_preset p, const input_clip& in, const fs::path& output) {
  Ffmpeg_AddInput(job, in.path.string());
  Ffmpeg_SetOutputFile(job, output.string());
  Ffmpeg_SetFormatId(job, p.id);
  Ffmpeg_SetContainer(job, p.container);
  const media_video& v = in.info.video;
  if (v.present && !p.video_codec.empty()) {
    const int W = v.width, H = v.height;
    if (p.width == -1 && p.height == -1) {
      p.width = W;
      p.height = H;
    } else if ((W != p.width || H != p.height) && (p.resize_mode == 2 || p.resize_mode == 3)) {
      const kx_size fit =
          Fit_Resize_Calc(kx_size{W, H}, kx_size{p.width, p.height}, p.resize_mode == 3);
      p.width = fit.cx;
      p.height = fit.cy;
    }
    if (std::abs(p.fps + 1) < 1e-6) p.fps = v.fps;
    Ffmpeg_NormalizeVideo(p.video_codec, p.width, p.height, p.fps, p.video_bitrate);
    Ffmpeg_SetVideoCodec(job, p.video_codec);
    Ffmpeg_SetVideoBitrate(job, p.video_bitrate);
    Ffmpeg_SetWidth(job, p.width);
    Ffmpeg_SetHeight(job, p.height);
    Ffmpeg_SetFrameRate(job, p.fps);
    Ffmpeg_SetSpeed(job, p.speed);
  }
  const media_audio& a = in.info.audio;
  if (a.present && !p.audio_codec.empty()) {
    Ffmpeg_SetAudioCodec(job, p.audio_codec);
    Ffmpeg_SetSampleRate(job, p.sample_rate == -1 ? a.sample_rate : p.sample_rate);
    Ffmpeg_SetChannels(job, p.channels == -1 ? a.channels : p.channels);
    Ffmpeg_SetAudioBitrate(job, p.audio_bitrate);
    Ffmpeg_SetVolume(job, 100);
  }
}

// Length of the decoded content: the last progress position of a full decode.
double DecodedSeconds(const fs::path& path) {
  std::string log;
  Ffmpeg_Run(encoder_path, "-hide_banner -i " + Ffmpeg_QuotePath(path.string()) + " -f null -",
             Collect, &log);
  const std::size_t at = log.rfind("time=");
  return at == std::string::npos ? 0 : Ffmpeg_ParseTime(log.substr(at + 5, 11));
}

class InputMatrix : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    encoder_path = Ffmpeg_DefaultPath();
    Ffmpeg_SetInstalledCaps(std::nullopt);
    Ffmpeg_InstalledCaps();  // learned once, before the workers share it
    char templ[] = "/tmp/flenmark_inputs_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = new fs::path(templ);
    audio_ = new std::vector<input_clip>;
    video_ = new std::vector<input_clip>;

    std::vector<std::string> args;
    for (const int rate : {8000, 11025, 22050, 44100, 48000, 96000})
      for (const int channels : {1, 2, 6}) {
        const std::string name = std::to_string(rate) + "Hz_" + std::to_string(channels) + "ch";
        audio_->push_back({name, *dir_ / (name + ".wav"), {}});
        args.push_back("-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) +
                       " -t 1 -ac " + std::to_string(channels));
      }
    // 1920 x 1080 and every smallest size of a video row.
    std::set<std::pair<int, int>> sizes = {{1920, 1080}};
    for (const ffmpeg_preset& p : Ffmpeg_Presets())
      if (!p.video_codec.empty()) sizes.insert({p.min_width, p.min_height});
    for (const auto& [w, h] : sizes) {
      const std::string size = std::to_string(w) + "x" + std::to_string(h);
      video_->push_back({size, *dir_ / (size + ".mp4"), {}});
      args.push_back("-f lavfi -i testsrc2=size=" + size +
                     ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -c:v libx264 "
                     "-preset ultrafast -pix_fmt yuv420p -c:a aac -ac 2");
    }
    std::vector<input_clip*> all;
    for (input_clip& c : *audio_) all.push_back(&c);
    for (input_clip& c : *video_) all.push_back(&c);
    std::mutex mutex;
    std::vector<std::string> failures;
    ForEachParallel(all.size(), [&](std::size_t i) {
      input_clip& c = *all[i];
      std::string log;
      const bool made = Ffmpeg_Run(
          encoder_path, "-y -hide_banner " + args[i] + " " + Ffmpeg_QuotePath(c.path.string()),
          Collect, &log);
      if (!made || !Ffmpeg_Probe(c.path.string(), c.info)) {
        std::lock_guard lock(mutex);
        failures.push_back(c.name + ": " + log);
      }
    });
    for (const std::string& f : failures) ADD_FAILURE() << "clip not made: " << f;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
    delete audio_;
    delete video_;
    Ffmpeg_SetInstalledCaps(std::nullopt);
  }

  struct task {
    const ffmpeg_preset* format;
    const input_clip* input;
  };

  // Converts every task on all cores; returns the failures, one text each.
  static std::vector<std::string> RunAll(const std::vector<task>& tasks) {
    std::mutex mutex;
    std::vector<std::string> failures;
    ForEachParallel(tasks.size(), [&](std::size_t i) {
      const task& t = tasks[i];
      const std::string what = "format id " + std::to_string(t.format->id) + " " +
                               std::string(t.format->name) + " <" +
                               std::string(t.format->description) + ">, " + t.input->name;
      std::string problem =
          Convert(t, *dir_ / ("out" + std::to_string(i) + "." + std::string(t.format->extension)));
      if (!problem.empty()) {
        std::lock_guard lock(mutex);
        failures.push_back(what + ": " + problem);
      }
    });
    return failures;
  }

  // One conversion and a look at its output; empty when all is well.
  static std::string Convert(const task& t, const fs::path& out) {
    ffmpeg_handle job = Ffmpeg_Create();
    FillJob(job, *t.format, *t.input, out);
    const std::string args = Ffmpeg_BuildArgs(job, Ffmpeg_InstalledCaps());
    std::string log;
    const bool ok = Ffmpeg_RunArgs(job, args, &log);
    const std::string error = Ffmpeg_GetLastError(job);
    Ffmpeg_Free(job);
    std::string problem;
    media_info info;
    if (!ok) {
      problem = "failed (" + error + ") with " + args;
    } else if (!Ffmpeg_Probe(out.string(), info)) {
      problem = "output not readable";
    } else {
      const bool want_video = !t.format->video_codec.empty() && t.input->info.video.present;
      if (info.video.present != want_video) problem = "video stream missing or unexpected";
      if (!info.audio.present || info.audio.channels < 1) problem = "audio stream missing";
      // An MPEG program stream of audio alone estimates its length short; decode then.
      if (problem.empty() && std::abs(info.video.duration - 1.0) > 0.25 &&
          std::abs(DecodedSeconds(out) - 1.0) > 0.25)
        problem = "length " + std::to_string(info.video.duration) + " s instead of 1 s";
    }
    fs::remove(out);
    return problem;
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
  const std::vector<std::string> failures = RunAll(tasks);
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
  const std::vector<std::string> failures = RunAll(tasks);
  for (const std::string& f : failures) ADD_FAILURE() << f;
  std::printf("%zu/%zu video conversions\n", tasks.size() - failures.size(), tasks.size());
}

}  // namespace
