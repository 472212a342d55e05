#pragma once
// Inputs a user may bring, made with the real encoder, and conversions of them with the
// built-in formats filled as the batch driver fills them, run on all cores.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "encoder/ffmpeg_caps.h"
#include "encoder/ffmpeg_job.h"
#include "encoder/ffmpeg_presets.h"
#include "foundation/graph_utils.h"
#include "stream_codecs.h"

namespace input_matrix {

namespace fs = std::filesystem;

inline bool Collect(std::string_view chunk, void* data) {
  static_cast<std::string*>(data)->append(chunk);
  return true;
}

struct input_clip {
  std::string name;
  fs::path path;
  media_info info;
};

// Runs fn(i) for i in 0..count-1 on as many threads as the machine has cores.
inline void ForEachParallel(std::size_t count, const std::function<void(std::size_t)>& fn) {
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
inline void FillJob(ffmpeg_handle job, ffmpeg_preset p, const input_clip& in,
                    const fs::path& output) {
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
inline double DecodedSeconds(const fs::path& path) {
  std::string log;
  Ffmpeg_Run(encoder_path, "-hide_banner -i " + Ffmpeg_QuotePath(path.string()) + " -f null -",
             Collect, &log);
  const std::size_t at = log.rfind("time=");
  return at == std::string::npos ? 0 : Ffmpeg_ParseTime(log.substr(at + 5, 11));
}

// An audio clip of one second: a sine at `rate` Hz with `channels` channels (6 = 5.1).
inline input_clip AudioClip(const fs::path& dir, int rate, int channels) {
  const std::string name = std::to_string(rate) + "Hz_" + std::to_string(channels) + "ch";
  return {name, dir / (name + ".wav"), {}};
}
inline std::string AudioClipArgs(int rate, int channels) {
  return "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) + " -t 1 -ac " +
         std::to_string(channels);
}
// A video clip of one second with stereo sound, named by its size ("1920x1080").
inline input_clip VideoClip(const fs::path& dir, int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  return {size, dir / (size + ".mp4"), {}};
}
inline std::string VideoClipArgs(int width, int height) {
  return "-f lavfi -i testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
         ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -c:v libx264 -preset "
         "ultrafast -pix_fmt yuv420p -c:a aac -ac 2";
}

// Makes every clip (clips[i] with the encoder arguments args[i]) and probes it; the failures.
inline std::vector<std::string> MakeClips(std::vector<input_clip>& clips,
                                          const std::vector<std::string>& args) {
  std::mutex mutex;
  std::vector<std::string> failures;
  ForEachParallel(clips.size(), [&](std::size_t i) {
    input_clip& c = clips[i];
    std::string log;
    const bool made = Ffmpeg_Run(
        encoder_path, "-y -hide_banner " + args[i] + " " + Ffmpeg_QuotePath(c.path.string()),
        Collect, &log);
    if (!made || !Ffmpeg_Probe(c.path.string(), c.info)) {
      std::lock_guard lock(mutex);
      failures.push_back(c.name + ": " + log);
    }
  });
  return failures;
}

struct task {
  const ffmpeg_preset* format;
  const input_clip* input;
};

// One conversion into `out` and a look at the output; empty when all is well.
inline std::string ConvertAndCheck(const task& t, const fs::path& out) {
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
    // The codecs the format names, read by ffprobe.
    const stream_codecs::streams got = stream_codecs::Read(out);
    const std::string want_v = want_video ? stream_codecs::Expected(t.format->video_codec) : "";
    const std::string want_a = stream_codecs::Expected(t.format->audio_codec);
    if (problem.empty() && (got.video != want_v || got.audio != want_a))
      problem = "codecs " + got.video + "/" + got.audio + " instead of " + want_v + "/" + want_a;
    // An MPEG program stream of audio alone estimates its length short; decode then.
    if (problem.empty() && std::abs(info.video.duration - 1.0) > 0.25 &&
        std::abs(DecodedSeconds(out) - 1.0) > 0.25)
      problem = "length " + std::to_string(info.video.duration) + " s instead of 1 s";
  }
  fs::remove(out);
  return problem;
}

// Converts every task on all cores into files in `dir`; the failures, one text each.
inline std::vector<std::string> RunAll(const std::vector<task>& tasks, const fs::path& dir) {
  std::mutex mutex;
  std::vector<std::string> failures;
  ForEachParallel(tasks.size(), [&](std::size_t i) {
    const task& t = tasks[i];
    const std::string what = "format id " + std::to_string(t.format->id) + " " +
                             std::string(t.format->name) + " <" +
                             std::string(t.format->description) + ">, " + t.input->name;
    const std::string problem = ConvertAndCheck(
        t, dir / ("out" + std::to_string(i) + "." + std::string(t.format->extension)));
    if (!problem.empty()) {
      std::lock_guard lock(mutex);
      failures.push_back(what + ": " + problem);
    }
  });
  return failures;
}

// A fresh folder for one test suite's clips and outputs, and the installed encoder's
// capabilities learned before the workers share them.
inline fs::path PrepareRun(const char* prefix) {
  encoder_path = Ffmpeg_DefaultPath();
  Ffmpeg_SetInstalledCaps(std::nullopt);
  Ffmpeg_InstalledCaps();
  std::string templ = "/tmp/" + std::string(prefix) + "_XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) return {};
  return templ;
}

}  // namespace input_matrix
