// The encoder job: its setters, the automatic bit rates and the argument text.
#include "encoder/ffmpeg_job.h"
#include "foundation/string_utils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

constexpr std::size_t kMaxName = 255;
// Largest RealMedia video frame we let the encoder make, in kbit (50 kB, under the container's
// 64 kB packet limit with room for the packet header).
constexpr std::int64_t kRealMediaFrameKbit = 400;

std::string Cut(std::string_view text) {
  return std::string(text.substr(0, kMaxName));
}

std::string Int(std::int64_t v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// Fixed point with two decimals and "." whatever the locale.
std::string Fixed2(double v) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return std::string(buf, res.ptr);
}

// Shortest text that reads back as the same double, "." whatever the locale.
std::string Shortest(double v) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

template <typename T, typename L>
void ClampTo(T& v, L lo, L hi) {
  if (v > static_cast<T>(hi))
    v = static_cast<T>(hi);
  else if (v < static_cast<T>(lo))
    v = static_cast<T>(lo);
}

std::int64_t RoundEven(double v) {
  return static_cast<std::int64_t>(std::nearbyint(v));
}

// An output that is not there or holds nothing is no conversion.
bool OutputMissing(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec || size == 0;
}

const ffmpeg_preset* RowOfJob(const ffmpeg_rec& job) {
  const int row = Ffmpeg_PresetRowOfId(job.format_id);
  return row < 0 ? nullptr : &Ffmpeg_Presets()[static_cast<std::size_t>(row)];
}

// Speed pieces, looked up with the codec name exactly as set.
std::string_view SpeedOptions(std::string_view codec, std::int32_t speed) {
  const ffmpeg_codec* c = Ffmpeg_Codec(codec);
  if (c == nullptr) return {};
  switch (speed) {
    case 1:
      return c->speed_normal;
    case 2:
      return c->speed_slow;
    case 4:
      return c->speed_fast;
    case 8:
      return c->speed_max;
    default:
      return {};
  }
}

// Containers that hold a cover picture beside the sound (ID3 APIC, MP4 covr, FLAC PICTURE),
// and the picture codecs all of them take.
bool HoldsCover(std::string_view container) {
  return container == "mp3" || container == "mp4" || container == "ipod" || container == "flac";
}
bool CoverCodecTaken(std::string_view codec) {
  return codec == "mjpeg" || codec == "png";
}

// Volume value (256 = unchanged) as a factor for the volume filter.
std::string VolumeFactor(std::int32_t volume) {
  return Shortest(volume / 256.0);
}

}  // namespace

ffmpeg_handle Ffmpeg_Create() {
  return new ffmpeg_rec();
}
void Ffmpeg_Free(ffmpeg_handle job) {
  delete job;
}

void Ffmpeg_AddInput(ffmpeg_handle job, std::string_view path) {
  // Quoted so that the argument split gives the path back whatever characters it holds.
  job->inputs += "-i " + Ffmpeg_QuotePath(path) + " ";
  ++job->input_count;
  job->input_paths.emplace_back(path);
}

void Ffmpeg_ClearInputs(ffmpeg_handle job) {
  job->inputs.clear();
  job->input_count = 0;
  job->input_paths.clear();
}

void Ffmpeg_SetFormatId(ffmpeg_handle job, std::int32_t id) {
  job->format_id = id;
}
void Ffmpeg_SetProgressCallback(ffmpeg_handle job, ffmpeg_progress_fn callback) {
  job->on_progress = std::move(callback);
}
void Ffmpeg_SetStart(ffmpeg_handle job, double seconds) {
  job->start_sec = seconds;
}
void Ffmpeg_SetDuration(ffmpeg_handle job, double seconds) {
  job->duration_sec = seconds;
}
void Ffmpeg_SetOutputFile(ffmpeg_handle job, std::string_view path) {
  job->output_file = std::string(path);
}
void Ffmpeg_SetContainer(ffmpeg_handle job, std::string_view container) {
  job->output.container = Cut(container);
}
void Ffmpeg_SetVideoCodec(ffmpeg_handle job, std::string_view codec) {
  job->output.video.codec = Cut(codec);
}
void Ffmpeg_SetWidth(ffmpeg_handle job, std::int32_t width) {
  job->output.video.width = width;
}
void Ffmpeg_SetHeight(ffmpeg_handle job, std::int32_t height) {
  job->output.video.height = height;
}
void Ffmpeg_SetFrameRate(ffmpeg_handle job, double fps) {
  job->output.video.fps = fps;
}
void Ffmpeg_SetVideoBitrate(ffmpeg_handle job, std::int32_t kbps) {
  job->output.video.bitrate_kbps = kbps;
}
void Ffmpeg_SetSpeed(ffmpeg_handle job, std::int32_t speed) {
  job->speed = speed;
}
void Ffmpeg_SetDeinterlace(ffmpeg_handle job, bool on) {
  job->deinterlace = on;
}
void Ffmpeg_SetAudioCodec(ffmpeg_handle job, std::string_view codec) {
  job->output.audio.codec = Cut(codec);
}
void Ffmpeg_SetSampleRate(ffmpeg_handle job, std::int32_t hz) {
  job->output.audio.sample_rate = hz;
}
void Ffmpeg_SetChannels(ffmpeg_handle job, std::int32_t count) {
  job->output.audio.channels = static_cast<std::int8_t>(std::clamp(count, 1, 2));
}
void Ffmpeg_SetAudioBitrate(ffmpeg_handle job, std::int32_t kbps) {
  job->output.audio.bitrate_kbps = kbps;
}
void Ffmpeg_SetCover(ffmpeg_handle job, std::int32_t stream_index, std::string_view codec) {
  job->cover_index = stream_index;
  job->cover_codec = Cut(codec);
}
void Ffmpeg_SetVolume(ffmpeg_handle job, std::int32_t percent) {
  job->volume = static_cast<std::int32_t>(RoundEven(std::clamp(percent, 0, 400) * 2.56));
}

std::int32_t Ffmpeg_AutoVideoBitrate(const ffmpeg_preset& row, std::int32_t width,
                                     std::int32_t height, double fps) {
  std::int64_t kbps = RoundEven(width * row.video_bitrate_factor * height * fps) / 1000;
  ClampTo(kbps, row.min_video_bitrate, row.max_video_bitrate);
  return static_cast<std::int32_t>(kbps);
}

std::int64_t Ffmpeg_AudioScore(std::int32_t rate, std::int32_t channels, std::int32_t kbps,
                               std::int32_t source_rate, std::int32_t source_channels,
                               std::int32_t target_kbps) {
  std::int64_t rate_part = 100;
  if (rate != source_rate) {
    rate_part = RoundEven(100.0 / (std::abs(rate - source_rate) / 8000.0 + 1));
    if (rate < source_rate) --rate_part;
  }
  std::int64_t channel_part = 80;
  if (channels != source_channels) {
    channel_part = RoundEven(80.0 / (std::abs(channels - source_channels) + 1));
    if (channels > source_channels) --channel_part;
  }
  const std::int64_t sample_format_part = 75;  // source and output formats always agree
  std::int64_t score = (rate_part + channel_part + sample_format_part) * 256;
  if (kbps > 0 && target_kbps > 0) {
    const double b = kbps, t = target_kbps;
    score += RoundEven(255.0 / std::max(b / t, t / b));
  }
  return score;
}

std::int32_t Ffmpeg_AutoAudio(std::int32_t& sample_rate, std::int32_t& channels,
                              const ffmpeg_preset& row) {
  const auto clamp_result = [&row](std::int32_t kbps) {
    ClampTo(kbps, row.min_audio_bitrate, row.max_audio_bitrate);
    return kbps;
  };
  if (row.audio_bitrate != -1) return clamp_result(row.audio_bitrate);
  if (row.audio_class == -1 || sample_rate <= 0 || channels <= 0) return -1;

  const auto rates = Ffmpeg_SampleRates();
  const auto bitrates = Ffmpeg_AudioBitrates();
  std::int64_t best_score = 0;
  bool found = false;
  std::int32_t best_rate = 0, best_channels = 0, best_kbps = 0;
  // Candidates whose bit rate lies within the format's limits come first: clamping a choice
  // afterwards can give a combination the codec refuses (Vorbis at 8000 Hz mono takes at most
  // 32 kbit/s, the formats at least 45), so then a nearby sample rate that takes an allowed bit
  // rate wins. Only when no candidate lies within the limits is the best one clamped.
  for (const bool within_limits : {true, false}) {
    for (int r = 0; r < kSampleRateCount; ++r) {
      const std::int32_t rate = rates[static_cast<std::size_t>(r)];
      for (std::int32_t n = 1; n <= 2; ++n) {
        const auto target = static_cast<std::int32_t>(
            RoundEven(rate * row.audio_bitrate_factor * n * 2 * 1.05) / 1000);
        for (int b = 0; b < kAudioBitrateCount; ++b) {
          if (!Ffmpeg_AudioComboAllowed(row.audio_class, r, n == 2, b)) continue;
          const std::int32_t kbps = bitrates[static_cast<std::size_t>(b)];
          if (within_limits && (kbps < row.min_audio_bitrate || kbps > row.max_audio_bitrate))
            continue;
          const std::int64_t score =
              Ffmpeg_AudioScore(rate, n, kbps, sample_rate, channels, target);
          if (score >= best_score) {  // among equal scores the last one wins
            best_score = score;
            found = true;
            best_rate = rate;
            best_channels = n;
            best_kbps = kbps;
          }
        }
      }
    }
    if (found) break;
  }
  if (!found) return -1;
  sample_rate = best_rate;
  channels = best_channels;
  return clamp_result(best_kbps);
}

namespace {

// The pieces of one job's argument text: the options before its inputs, the inputs (with a
// merge's filter graph), the output options and the quoted output.
struct args_parts {
  std::string pre_input;
  std::string inputs;
  std::string output_options;
  std::string output;
};

// `input_index`: the number the encoder gives the job's (single) input, for the streams an
// output names; 0 for a job of its own.
args_parts BuildParts(ffmpeg_handle job, const ffmpeg_caps& caps, int input_index) {
  media_video& video = job->output.video;
  media_audio& audio = job->output.audio;
  const ffmpeg_preset* row = RowOfJob(*job);
  std::string pre_input_options;
  std::string output_options;

  job->video_on = !video.codec.empty();
  job->audio_on = !audio.codec.empty();

  // A merge's inputs share one filter graph, so its range is cut on the output side.
  std::string& range_options = job->input_count <= 1 ? pre_input_options : output_options;
  if (job->start_sec > 0) range_options += " -ss " + Fixed2(job->start_sec);
  if (job->duration_sec > 0) range_options += " -t " + Fixed2(job->duration_sec);

  if (!job->output.container.empty()) output_options += " -f " + job->output.container;

  if (job->video_on) {
    if (row) {
      if (video.width > 0) ClampTo(video.width, row->min_width, row->max_width);
      if (video.height > 0) ClampTo(video.height, row->min_height, row->max_height);
      if (video.fps > 0) ClampTo(video.fps, row->min_fps, row->max_fps);
      if (video.bitrate_kbps > 0)
        ClampTo(video.bitrate_kbps, row->min_video_bitrate, row->max_video_bitrate);
    }
    if (video.width > 0 && video.height > 0)
      output_options += " -s " + Int(video.width) + "x" + Int(video.height);
    if (video.fps > 0) output_options += " -r " + Fixed2(video.fps);

    std::string codec = Str_LowerAscii(video.codec);
    if (codec == "xvid" || codec == "divx") {
      output_options += " -vtag " + codec;
      codec = "mpeg4";
    }
    output_options += " -c:v " + Ffmpeg_CapsEncoderName(caps, codec);

    std::int64_t kbps = 0;  // the bit rate written; 0 when none is
    if (video.bitrate_kbps == -1) {
      if (row == nullptr) {
        // Not a built-in format: without -sameq the encoder keeps its own default quality.
        if (caps.has_sameq) output_options += " -sameq";
      } else {
        kbps = Ffmpeg_AutoVideoBitrate(*row, video.width, video.height, video.fps);
      }
    } else if (video.bitrate_kbps >= 1) {
      kbps = video.bitrate_kbps;
    }
    if (codec == "rv20" && kbps > 0) {
      // A RealMedia file holds no packet above 64 kB, and a large picture's first frames
      // exceed that at any bit rate: a rate-control buffer of 50 kB bounds every frame, and the
      // bit rate stays at half of what such frames can carry (the encoder refuses a buffer
      // smaller than one average frame).
      const double fps = video.fps > 0 ? video.fps : 25;
      const auto max_kbps =
          std::max<std::int64_t>(1, static_cast<std::int64_t>(kRealMediaFrameKbit * fps));
      kbps = std::min(kbps, std::max<std::int64_t>(1, max_kbps / 2));
      output_options += " -b:v " + Int(kbps) + "k -maxrate " + Int(max_kbps) + "k -bufsize " +
                        Int(kRealMediaFrameKbit) + "k";
    } else if (kbps > 0) {
      output_options += " -b:v " + Int(kbps) + "k";
    }

    output_options += SpeedOptions(video.codec, job->speed);
    if (const ffmpeg_codec* c = Ffmpeg_Codec(codec)) output_options += c->options;
    if (job->input_count == 1 && job->deinterlace) output_options += " -filter:v yadif";
  } else if (job->audio_on && job->input_count == 1 && job->cover_index >= 0 &&
             CoverCodecTaken(job->cover_codec) && HoldsCover(job->output.container)) {
    // The input's cover picture goes along as it is; naming it means naming the sound too.
    const std::string in = Int(input_index);
    output_options += " -map " + in + ":a:0 -map " + in + ":" + Int(job->cover_index) +
                      " -c:v copy -disposition:v attached_pic";
  } else {
    output_options += " -vn";
  }

  // Without -vol the volume becomes an audio filter; inside a merge's graph it follows concat.
  const bool volume_filter =
      job->audio_on && job->volume >= 0 && !caps.has_vol && job->volume != 256;
  if (job->audio_on) {
    std::string codec = Str_LowerAscii(audio.codec);
    if (codec == "libmp3lame_flv") codec = "libmp3lame";
    const ffmpeg_codec* known = Ffmpeg_Codec(Ffmpeg_EncoderOfCodec(codec));
    if (known != nullptr && known->lossless) audio.bitrate_kbps = -1;
    if (codec == "pcm") codec = "pcm_s16le";
    output_options += " -c:a " + Ffmpeg_CapsEncoderName(caps, codec);

    if (audio.bitrate_kbps == -1) {
      if (row) {
        std::int32_t rate = audio.sample_rate;
        std::int32_t channels = audio.channels;
        const std::int32_t kbps = Ffmpeg_AutoAudio(rate, channels, *row);
        audio.sample_rate = rate;
        audio.channels = static_cast<std::int8_t>(channels);
        if (kbps >= 1) output_options += " -b:a " + Int(kbps) + "k";
      }
    } else if (audio.bitrate_kbps >= 1) {
      output_options += " -b:a " + Int(audio.bitrate_kbps) + "k";
    }
    // An encoder of few sample rates (Opus) gets the nearest one it takes.
    if (audio.sample_rate > 0) audio.sample_rate = Ffmpeg_CodecSampleRate(codec, audio.sample_rate);
    if (audio.sample_rate > 0) output_options += " -ar " + Int(audio.sample_rate);
    if (audio.channels > 0) output_options += " -ac " + Int(audio.channels);
    if (job->volume >= 0) {
      if (caps.has_vol)
        output_options += " -vol " + Int(job->volume);
      else if (volume_filter && job->input_count < 2)
        output_options += " -filter:a volume=" + VolumeFactor(job->volume);
    }
  } else {
    output_options += " -an";
  }

  if (job->input_count >= 2) {
    std::string& in = job->inputs;
    in += " -filter_complex \"";
    for (std::int32_t i = 0; i < job->input_count; ++i) {
      if (job->video_on) in += "[" + Int(i) + ":v] ";
      if (job->audio_on) in += "[" + Int(i) + ":a] ";
    }
    in += "concat=n=" + Int(job->input_count) + ":unsafe=1";
    in += job->video_on ? ":v=1" : ":v=0";
    in += job->audio_on ? ":a=1" : ":a=0";
    if (job->video_on) in += job->deinterlace ? " [cv]" : " [v]";
    if (job->audio_on) in += volume_filter ? " [ca]" : " [a]";
    if (job->video_on && job->deinterlace) in += "; [cv]yadif=1[v]";
    if (volume_filter) in += "; [ca]volume=" + VolumeFactor(job->volume) + "[a]";
    in += "\"";
    if (job->video_on) in += " -map \"[v]\"";
    if (job->audio_on) in += " -map \"[a]\"";
  }

  return {pre_input_options, job->inputs, output_options, Ffmpeg_QuotePath(job->output_file)};
}

}  // namespace

std::string Ffmpeg_BuildArgs(ffmpeg_handle job, const ffmpeg_caps& caps) {
  const args_parts p = BuildParts(job, caps, 0);
  return "-y " + p.pre_input + " " + p.inputs + " " + p.output_options + " " + p.output;
}

std::string Ffmpeg_BuildGroupArgs(const std::vector<ffmpeg_handle>& jobs, const ffmpeg_caps& caps) {
  std::string inputs;
  std::string outputs;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    const int index = static_cast<int>(k);
    const args_parts p = BuildParts(jobs[k], caps, index);
    inputs += p.pre_input + " " + p.inputs;
    // Each output takes its own input's streams: the sound (and the cover, which names its
    // streams itself), or the picture and the sound of a video.
    std::string map;
    if (p.output_options.find(" -map ") == std::string::npos) {
      if (jobs[k]->video_on) map += " -map " + Int(index) + ":v:0";
      if (jobs[k]->audio_on) map += " -map " + Int(index) + ":a:0";
    }
    outputs += map + p.output_options + " " + p.output + " ";
  }
  return "-y " + inputs + outputs;
}

bool Ffmpeg_RunArgs(ffmpeg_handle job, const std::string& args, std::string* log) {
  RecCB_ cb{};
  cb.on_progress = job->on_progress;
  job->last_error.clear();
  const ffmpeg_chunk_handler handler = Ffmpeg_ParseProgress;
  bool ok = false;
  try {
    ok = Ffmpeg_Run(encoder_path, args, handler, &cb);
  } catch (const std::system_error& e) {
    job->last_error = e.what();
    throw;
  }
  if (log) *log = cb.log;
  if (ok) {
    // Some encoders exit with 0 after a write to a full disk failed: the console text and
    // the file itself tell whether the output is whole.
    std::vector<std::string> names = job->input_paths;
    names.push_back(job->output_file);
    if (std::string failure = Ffmpeg_OutputFailure(cb.log, names, job->several_outputs);
        !failure.empty()) {
      ok = false;
      job->last_error = std::move(failure);
    } else if (!job->output_file.empty() && OutputMissing(job->output_file)) {
      ok = false;
      job->last_error = "The encoder wrote no output to " + job->output_file;
    }
  }
  if (!ok && job->last_error.empty()) job->last_error = Ffmpeg_LastErrorLine(cb.log);
  return ok;
}

std::string Ffmpeg_GetLastError(ffmpeg_handle job) {
  return job ? job->last_error : std::string();
}

bool Ffmpeg_Convert(ffmpeg_handle job, std::string* log) {
  const std::string args = Ffmpeg_BuildArgs(job, Ffmpeg_InstalledCaps());
  return Ffmpeg_RunArgs(job, args, log);
}
