#pragma once
// What ffprobe reads in an output: the codec of its first video (not a cover picture) and first
// audio stream, whether it holds a cover picture, and its tags.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "encoder/ffmpeg_presets.h"
#include "encoder/ffmpeg_tools.h"

namespace stream_codecs {

struct streams {
  std::string video, audio;                 // codec names, empty when there is no such stream
  bool cover = false;                       // an attached picture
  std::map<std::string, std::string> tags;  // the file's and its audio stream's, lower-case keys
};

inline bool Collect(std::string_view chunk, void* data) {
  static_cast<std::string*>(data)->append(chunk);
  return true;
}

inline std::string ProbePath() {
  return std::filesystem::path(encoder_path).parent_path() / "ffprobe";
}

inline streams Read(const std::filesystem::path& file) {
  std::string text;
  Ffmpeg_Run(ProbePath(),
             "-v error -show_entries stream=codec_name,codec_type:stream_disposition=attached_pic"
             ":stream_tags:format_tags -of flat " +
                 Ffmpeg_QuotePath(file.string()),
             Collect, &text);
  // Lines such as streams.stream.0.codec_name="h264", streams.stream.1.disposition.attached_pic=1
  // and format.tags.title="x".
  std::map<std::string, std::string> values;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    values[line.substr(0, eq)] = value;
  }
  streams out;
  for (int i = 0; values.count("streams.stream." + std::to_string(i) + ".codec_type"); ++i) {
    const std::string key = "streams.stream." + std::to_string(i) + ".";
    const std::string type = values[key + "codec_type"];
    const bool picture = values[key + "disposition.attached_pic"] == "1";
    if (type == "video" && picture) out.cover = true;
    if (type == "video" && !picture && out.video.empty()) out.video = values[key + "codec_name"];
    if (type == "audio" && out.audio.empty()) out.audio = values[key + "codec_name"];
  }
  for (const auto& [k, v] : values) {
    for (const std::string_view prefix : {"format.tags.", "streams.stream.0.tags."}) {
      if (!k.starts_with(prefix)) continue;
      std::string name = k.substr(prefix.size());
      for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      out.tags.emplace(name, v);
    }
  }
  return out;
}

// The codec ffprobe names for an output of a format's codec ("libx265" -> "hevc").
inline std::string Expected(std::string_view format_codec) {
  if (format_codec.empty()) return {};
  const ffmpeg_codec* c = Ffmpeg_Codec(Ffmpeg_EncoderOfCodec(format_codec));
  return c ? std::string(c->stream) : std::string("?");
}

}  // namespace stream_codecs
