#pragma once
// The argument texts of the first 43 built-in formats for a set of inputs and adjustments,
// one line each: tests compare them byte for byte with texts recorded before newer formats
// and covers were added, so that none of them changes by accident. Uses only what the job
// always offered (inputs without a cover).
#include <cmath>
#include <string>

#include "encoder/ffmpeg_caps.h"
#include "encoder/ffmpeg_job.h"
#include "encoder/ffmpeg_presets.h"
#include "foundation/graph_utils.h"

namespace args_text_table {

struct input {
  const char* name;
  bool video;
  int width, height;
  double fps;
  int rate, channels;
};

// The job of one format and input, filled by the batch driver's rules.
inline void Fill(ffmpeg_handle job, ffmpeg_preset p, const input& in, int volume) {
  Ffmpeg_SetOutputFile(job, "out.tmp");
  Ffmpeg_SetFormatId(job, p.id);
  Ffmpeg_SetContainer(job, p.container);
  if (in.video && !p.video_codec.empty()) {
    if (p.width == -1 && p.height == -1) {
      p.width = in.width;
      p.height = in.height;
    } else if ((in.width != p.width || in.height != p.height) &&
               (p.resize_mode == 2 || p.resize_mode == 3)) {
      const kx_size fit = Fit_Resize_Calc(kx_size{in.width, in.height}, kx_size{p.width, p.height},
                                          p.resize_mode == 3);
      p.width = fit.cx;
      p.height = fit.cy;
    }
    if (std::fabs(p.fps + 1) < 1e-6) p.fps = in.fps;
    Ffmpeg_NormalizeVideo(p.video_codec, p.width, p.height, p.fps, p.video_bitrate);
    Ffmpeg_SetVideoCodec(job, p.video_codec);
    Ffmpeg_SetVideoBitrate(job, p.video_bitrate);
    Ffmpeg_SetWidth(job, p.width);
    Ffmpeg_SetHeight(job, p.height);
    Ffmpeg_SetFrameRate(job, p.fps);
    Ffmpeg_SetSpeed(job, p.speed);
  }
  if (!p.audio_codec.empty()) {
    Ffmpeg_SetAudioCodec(job, p.audio_codec);
    Ffmpeg_SetSampleRate(job, p.sample_rate == -1 ? in.rate : p.sample_rate);
    Ffmpeg_SetChannels(job, p.channels == -1 ? in.channels : p.channels);
    Ffmpeg_SetAudioBitrate(job, p.audio_bitrate);
    Ffmpeg_SetVolume(job, volume);
  }
}

// Every text, one per line: the row, the case and the argument text.
inline std::string Texts(const ffmpeg_caps& caps) {
  static constexpr input kInputs[] = {
      {"clip.mkv", true, 1280, 720, 29.97, 48000, 2},
      {"small.avi", true, 320, 240, 25, 8000, 1},
      {"song.flac", false, 0, 0, 0, 44100, 2},
      {"voice.wav", false, 0, 0, 0, 22050, 1},
  };
  std::string out;
  for (int row = 0; row < 43; ++row) {
    ffmpeg_preset p{};
    Ffmpeg_GetPreset(row, p);
    const std::string head = "row " + std::to_string(row) + " ";
    for (const input& in : kInputs) {
      ffmpeg_handle job = Ffmpeg_Create();
      Ffmpeg_AddInput(job, in.name);
      Fill(job, p, in, 100);
      out += head + in.name + ": " + Ffmpeg_BuildArgs(job, caps) + "\n";
      // The same file again with a range, a louder volume and deinterlacing.
      Ffmpeg_ClearInputs(job);
      Ffmpeg_AddInput(job, in.name);
      Fill(job, p, in, 150);
      Ffmpeg_SetStart(job, 1.5);
      Ffmpeg_SetDuration(job, 10);
      Ffmpeg_SetDeinterlace(job, true);
      out += head + in.name + " range: " + Ffmpeg_BuildArgs(job, caps) + "\n";
      Ffmpeg_Free(job);
    }
    // A merge of two files of the first video input and of the first audio input.
    for (const input& in : {kInputs[0], kInputs[2]}) {
      ffmpeg_handle job = Ffmpeg_Create();
      Ffmpeg_AddInput(job, in.name);
      Ffmpeg_AddInput(job, in.name);
      Fill(job, p, in, 80);
      Ffmpeg_SetDeinterlace(job, true);
      Ffmpeg_SetStart(job, 2);
      out += head + in.name + " merge: " + Ffmpeg_BuildArgs(job, caps) + "\n";
      Ffmpeg_Free(job);
    }
  }
  return out;
}

}  // namespace args_text_table
