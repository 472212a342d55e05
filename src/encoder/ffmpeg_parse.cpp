// Console parsers: the media probe's stream lines and the progress lines of a conversion.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "encoder/ffmpeg_tools.h"
#include "foundation/string_utils.h"

namespace {

constexpr std::size_t kMaxText = 255;

std::string_view Trim(std::string_view t) {
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= 32) t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= 32) t.remove_suffix(1);
  return t;
}

std::string Cut(std::string s) {
  if (s.size() > kMaxText) s.resize(kMaxText);
  return s;
}

const std::string& PartAt(const std::vector<std::string>& parts, int i) {
  static const std::string empty;
  return i >= 0 && static_cast<std::size_t>(i) < parts.size() ? parts[static_cast<std::size_t>(i)]
                                                              : empty;
}

std::int32_t ToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Channel count of the first audio stream line's parts. "stereo", "mono" and "N channels"
// come first as always; then the layout name itself, so that "quad", "7.1" or "5.0(side)"
// give their real count instead of none (which made every such file a mono conversion).
int AudioChannels(const std::vector<std::string>& parts) {
  if (Ffmpeg_FindPart(parts, " stereo") >= 0) return 2;
  if (Ffmpeg_FindPart(parts, " mono") >= 0) return 1;
  if (const int i = Ffmpeg_FindPart(parts, " channels"); i >= 0)
    return static_cast<int>(Ffmpeg_ParseInt(Ffmpeg_ValueBefore(" channels", PartAt(parts, i))));
  for (std::size_t i = 1; i < parts.size(); ++i)
    if (const int n = Ffmpeg_LayoutChannels(Trim(parts[i])); n > 0) return n;
  if (Ffmpeg_FindPart(parts, "5.1") >= 0) return 6;
  return 0;
}

// Start of the first video stream line that is a picture stream rather than cover art:
// an attached picture is part of an audio file, not a video to convert.
std::size_t FindVideoLine(std::string_view text) {
  constexpr std::string_view key = ": Video: ";
  std::size_t pos = text.find(key);
  while (pos != std::string_view::npos) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(pos, end - pos).find("(attached pic)") == std::string_view::npos) return pos;
    pos = text.find(key, end);
  }
  return pos;
}

// The first attached picture (cover art): its stream number within the file and its codec.
void FindCover(std::string_view text, media_info& info) {
  constexpr std::string_view key = ": Video: ";
  for (std::size_t pos = text.find(key); pos != std::string_view::npos;
       pos = text.find(key, pos + key.size())) {
    const std::size_t begin = text.find_last_of("\r\n", pos) + 1;  // npos + 1 is 0
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(begin, end - begin);
    if (line.find("(attached pic)") == std::string_view::npos) continue;
    // "  Stream #0:1: Video: mjpeg ...", "  Stream #0:2[0x3](eng): Video: png, ..."
    const std::size_t hash = line.find("Stream #");
    if (hash == std::string_view::npos) continue;
    const std::size_t colon = line.find(':', hash);
    std::size_t digits_end = colon + 1;
    while (digits_end < line.size() && line[digits_end] >= '0' && line[digits_end] <= '9')
      ++digits_end;
    if (colon == std::string_view::npos || digits_end == colon + 1) continue;
    info.cover_index = ToInt32(Ffmpeg_ParseInt(line.substr(colon + 1, digits_end - colon - 1)));
    info.cover_codec = Cut(Ffmpeg_ValueAfter("Video:", Ffmpeg_SplitParts(line)[0]));
    return;
  }
}

// The bit rate the encoder prints for an MPEG video header whose rate field holds 0x3FFFF:
// that value marks a variable rate (or a header nobody filled in), it is not a rate.
constexpr std::int64_t kMpegVariableRateKbps = 0x3FFFF * 400 / 1000;

// Whether the length printed for a file can be true. A length of none or zero, one shorter than
// a single frame of the video listed, or one the encoder estimated from the file size and the
// variable-rate mark of an MPEG video header (the whole file's rate is then that mark too) is a
// broken estimate, common in raw MPEG streams, DVD pieces and cut recordings: the file's length
// is unknown then, and learnt while it converts.
bool LengthIsTrue(double duration, const media_video& v, std::int32_t file_kbps) {
  if (!(duration > 0)) return false;
  if (v.fps > 0 && duration * v.fps < 1) return false;
  const auto near_mark = [](std::int64_t kbps) {
    return std::llabs(kbps - kMpegVariableRateKbps) <= kMpegVariableRateKbps / 100;
  };
  return !(v.bitrate_kbps == kMpegVariableRateKbps && near_mark(file_kbps));
}

}  // namespace

std::string Ffmpeg_FirstLine(std::string_view t) {
  std::size_t end = t.find('\n');
  if (end != std::string_view::npos) {
    const std::size_t cr = t.find('\r');
    if (cr != std::string_view::npos && cr < end) end = cr;
  } else {
    end = t.size();
  }
  return std::string(Trim(t.substr(0, end)));
}

std::vector<std::string> Ffmpeg_SplitParts(std::string_view t) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = t.find(',', start);
    if (comma == std::string_view::npos) {
      parts.emplace_back(t.substr(start));
      return parts;
    }
    parts.emplace_back(t.substr(start, comma - start));
    start = comma + 1;
  }
}

int Ffmpeg_FindPart(const std::vector<std::string>& parts, std::string_view key) {
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (parts[i].find(key) != std::string::npos) return static_cast<int>(i);
  return -1;
}

std::string Ffmpeg_ValueAfter(std::string_view key, std::string_view t) {
  const std::size_t p = t.find(key);
  if (p == std::string_view::npos) return {};
  std::string_view rest = Trim(t.substr(p + key.size()));
  return std::string(rest.substr(0, rest.find(' ')));
}

std::string Ffmpeg_ValueBefore(std::string_view key, std::string_view t) {
  const std::size_t p = t.find(key);
  if (p == std::string_view::npos) return {};
  std::string_view head = Trim(t.substr(0, p));
  const std::size_t space = head.rfind(' ');
  return std::string(space == std::string_view::npos ? head : head.substr(space + 1));
}

double Ffmpeg_ParseReal(std::string_view t, double fallback) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return fallback;
  double v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return fallback;
  return v;
}

std::int64_t Ffmpeg_ParseInt(std::string_view t) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int64_t v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return 0;
  return v;
}

double Ffmpeg_ParseTime(std::string_view t) {
  constexpr char separators[4] = {':', ':', '.', ','};
  double tokens[4] = {0, 0, 0, 0};
  std::size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    std::string_view rest = pos < t.size() ? t.substr(pos) : std::string_view();
    const std::size_t sep = rest.find(separators[i]);
    tokens[i] = Ffmpeg_ParseReal(Trim(rest.substr(0, sep)), 0);
    pos = sep == std::string_view::npos ? t.size() : pos + sep + 1;
  }
  return tokens[0] * 3600 + tokens[1] * 60 + tokens[2] + tokens[3] / 100;
}

int Ffmpeg_LayoutChannels(std::string_view layout) {
  // "5.1(side)", "7.1(wide-side)", "quad(side)": the suffix names positions, not a count.
  if (const std::size_t paren = layout.find('('); paren != std::string_view::npos)
    layout = layout.substr(0, paren);
  static constexpr std::pair<std::string_view, int> kNamed[] = {
      {"mono", 1},      {"stereo", 2},    {"downmix", 2}, {"binaural", 2},      {"quad", 4},
      {"hexagonal", 6}, {"octagonal", 8}, {"cube", 8},    {"hexadecagonal", 16}};
  for (const auto& [name, count] : kNamed)
    if (layout == name) return count;
  // "2.1", "5.0", "7.1", "5.1.4", "22.2": the numbers add up to the channel count.
  int sum = 0;
  int groups = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = layout.find('.', start);
    const std::string_view digits = layout.substr(start, dot - start);
    if (digits.empty() || digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return 0;
    sum += static_cast<int>(Ffmpeg_ParseInt(digits));
    ++groups;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return groups >= 2 && groups <= 3 ? sum : 0;
}

bool Ffmpeg_ParseProbe(std::string_view text, media_info& info) {
  info = media_info{};
  const std::size_t duration_pos = text.find("  Duration: ");
  if (duration_pos == std::string_view::npos) return false;

  const auto head = Ffmpeg_SplitParts(Ffmpeg_FirstLine(text.substr(duration_pos)));
  info.video.duration = Ffmpeg_ParseTime(Ffmpeg_ValueAfter("Duration:", head[0]));
  if (const int i = Ffmpeg_FindPart(head, "bitrate:"); i >= 0)
    info.bitrate_kbps =
        std::max(0, ToInt32(Ffmpeg_ParseInt(Ffmpeg_ValueAfter("bitrate:", PartAt(head, i)))));

  FindCover(text, info);
  media_video& v = info.video;
  const double printed_duration = v.duration;
  if (const std::size_t vpos = FindVideoLine(text); vpos != std::string_view::npos) {
    const auto parts = Ffmpeg_SplitParts(Ffmpeg_FirstLine(text.substr(vpos)));
    v.codec = Ffmpeg_ValueAfter("Video:", parts[0]);
    if (v.codec == "mpeg4") {
      const std::string lower = Str_LowerAscii(parts[0]);
      if (lower.find("xvid") != std::string::npos)
        v.codec = "xvid";
      else if (lower.find("divx") != std::string::npos)
        v.codec = "divx";
    }
    v.codec = Cut(v.codec);
    v.codec_name = v.codec;

    // The size is usually part 2; a pixel format with its colour details in parentheses
    // ("yuv420p(tv, bt709, progressive)") pushes it further, so after parts 2, 1 and 3 the
    // remaining parts are tried in order.
    std::vector<int> order = {2, 1, 3, 0};
    for (int i = 4; i < static_cast<int>(parts.size()); ++i) order.push_back(i);
    int tried = 2;
    for (const int i : order) {
      tried = i;
      v.width = ToInt32(Ffmpeg_ParseInt(Ffmpeg_ValueBefore("x", PartAt(parts, i))));
      if (v.width != 0) break;
    }
    v.height = ToInt32(Ffmpeg_ParseInt(Ffmpeg_ValueAfter("x", PartAt(parts, tried))));

    if (const int i = Ffmpeg_FindPart(parts, " kb/s"); i >= 0)
      v.bitrate_kbps = Ffmpeg_ParseInt(Ffmpeg_ValueBefore(" kb/s", PartAt(parts, i)));
    if (const int i = Ffmpeg_FindPart(parts, " tbr"); i >= 0)
      v.fps = Ffmpeg_ParseReal(Ffmpeg_ValueBefore(" tbr", PartAt(parts, i)), 0);
    if (!LengthIsTrue(printed_duration, v, info.bitrate_kbps)) v.duration = 0;
    v.frame_count = static_cast<std::int64_t>(std::nearbyint(v.fps * v.duration));

    v.aspect = 1;
    if (const int i = Ffmpeg_FindPart(parts, "DAR "); i >= 0) {
      std::string d = Ffmpeg_ValueAfter("DAR ", PartAt(parts, i));
      if (!d.empty() && d.back() == ']') d.pop_back();
      const double num = Ffmpeg_ParseReal(Ffmpeg_ValueBefore(":", d), 1);
      const double den = Ffmpeg_ParseReal(Ffmpeg_ValueAfter(":", d), 1);
      // "DAR 1:0" and the like are never printed for real pictures: treat them as none.
      if (num > 0 && den > 0) v.aspect = num / den;
    }
  }

  media_audio& a = info.audio;
  if (const std::size_t apos = text.find(": Audio: "); apos != std::string_view::npos) {
    const auto parts = Ffmpeg_SplitParts(Ffmpeg_FirstLine(text.substr(apos)));
    a.codec = Cut(Ffmpeg_ValueAfter("Audio:", parts[0]));
    a.codec_name = a.codec;
    if (const int i = Ffmpeg_FindPart(parts, " Hz"); i >= 0)
      a.sample_rate = ToInt32(Ffmpeg_ParseInt(Ffmpeg_ValueBefore(" Hz", PartAt(parts, i))));
    a.channels = static_cast<std::int8_t>(std::clamp(AudioChannels(parts), 0, 127));
    a.duration = v.duration;
    a.sample_count = static_cast<std::int64_t>(a.sample_rate * a.duration);
    if (const int i = Ffmpeg_FindPart(parts, " kb/s"); i >= 0)
      a.bitrate_kbps = Ffmpeg_ParseInt(Ffmpeg_ValueBefore(" kb/s", PartAt(parts, i)));
  }

  // A stream is there when the encoder lists it: a picture with a size, sound with a rate. The
  // length printed for the file decides nothing about that: it is often a broken estimate.
  v.present = v.width > 0 && v.height > 0;
  v.supported = v.present && Str_LowerAscii(v.codec) != "none";
  a.present = a.sample_rate > 0;
  a.supported = a.present && Str_LowerAscii(a.codec) != "none";
  return true;
}

bool Ffmpeg_ParseProgress(std::string_view chunk, RecCB_& cb) {
  const std::size_t t = chunk.find("time=");
  cb.log.append(chunk);
  const double seconds =
      t != std::string_view::npos ? Ffmpeg_ParseTime(chunk.substr(t + 5, 11)) : 0;
  std::int64_t size_kb = 0;
  if (const std::size_t s = chunk.find("size="); s != std::string_view::npos) {
    const std::string_view rest = chunk.substr(s + 5);
    // Newer encoders print "1024KiB" where older ones print "1024kB": the first unit counts.
    const std::size_t kb = rest.find("kB");
    const std::size_t kib = rest.find("KiB");
    size_kb = Ffmpeg_ParseInt(Ffmpeg_ValueBefore(kib < kb ? "KiB" : "kB", rest));
  }
  if (seconds > 0 && cb.on_progress) return cb.on_progress(seconds, size_kb);
  return true;
}

bool Ffmpeg_ParseProgress(std::string_view chunk, void* data) {
  return Ffmpeg_ParseProgress(chunk, *static_cast<RecCB_*>(data));
}

namespace {

// Lines of a console text, cut at line feeds and carriage returns (progress lines end in a
// carriage return, and a message may follow one on the same line), trimmed, empty ones left out.
// `indented` tells the lines that describe a stream or its metadata from the encoder's messages.
struct console_line {
  std::string_view text;
  bool indented;
};
std::vector<console_line> ConsoleLines(std::string_view text) {
  std::vector<console_line> lines;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view raw = text.substr(0, end);
    const std::string_view line = Trim(raw);
    if (!line.empty()) lines.push_back({line, raw.front() == ' ' || raw.front() == '\t'});
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool IsProgressLine(std::string_view line) {
  return line.starts_with("frame=") || line.starts_with("size=") || line.starts_with("video:") ||
         (line.find("time=") != std::string_view::npos &&
          line.find("bitrate=") != std::string_view::npos);
}

// Lines the encoder prints after every failure, or after every probe: they never say why.
bool IsGenericLine(std::string_view line) {
  static constexpr std::string_view kGeneric[] = {"Conversion failed!",
                                                  "At least one output file must be specified",
                                                  "Press [q] to stop, [?] for help",
                                                  "Exiting normally, received signal",
                                                  "Stream mapping:",
                                                  "Input #",
                                                  "Output #",
                                                  "ffmpeg version"};
  for (const std::string_view g : kGeneric)
    if (line.starts_with(g)) return true;
  return false;
}

bool SaysError(std::string_view line) {
  static constexpr std::string_view kMarks[] = {"error",        "invalid",
                                                "fail",         "no such",
                                                "denied",       "not supported",
                                                "unsupported",  "could not",
                                                "cannot",       "can't",
                                                "unable",       "no space",
                                                "not found",    "unknown",
                                                "unrecognized", "incorrect",
                                                "too small",    "too large",
                                                "not allowed",  "not implemented",
                                                "impossible",   "does not",
                                                "is not",       "must be",
                                                "larger than",  "nothing was encoded"};
  const std::string lower = Str_LowerAscii(line);
  for (const std::string_view m : kMarks)
    if (lower.find(m) != std::string::npos) return true;
  return false;
}

// "[libvorbis @ 0x55d1683128c0] encoder setup failed" -> "[libvorbis] encoder setup failed":
// the address means nothing to a user.
std::string WithoutAddress(std::string_view line) {
  std::string out(line);
  for (std::size_t at = out.find(" @ 0x"); at != std::string::npos; at = out.find(" @ 0x", at)) {
    std::size_t end = at + 5;
    while (end < out.size() && std::isxdigit(static_cast<unsigned char>(out[end]))) ++end;
    if (end < out.size() && out[end] == ']')
      out.erase(at, end - at);
    else
      at = end;
  }
  return out;
}

}  // namespace

std::string Ffmpeg_LastErrorLine(std::string_view log) {
  const std::vector<console_line> lines = ConsoleLines(log);
  // The encoder's own wrapper around a component's refusal says less than the refusal itself.
  const auto is_wrapper = [](std::string_view line) {
    return line.starts_with("Error initializing output stream") ||
           line.find("maybe incorrect parameters") != std::string_view::npos;
  };
  // Indented lines describe streams and metadata (whose titles may say anything).
  const auto skipped = [](const console_line& l) {
    return l.indented || IsProgressLine(l.text) || IsGenericLine(l.text);
  };
  std::string_view found;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (skipped(*it) || !SaysError(it->text)) continue;
    const bool wrapper = is_wrapper(it->text);
    if (found.empty() || !wrapper) found = it->text;
    if (!wrapper) break;
  }
  // No line says what went wrong: the encoder's last own message is the best there is.
  for (auto it = lines.rbegin(); it != lines.rend() && found.empty(); ++it)
    if (!skipped(*it)) found = it->text;
  return Cut(WithoutAddress(found));
}

std::string Ffmpeg_OutputFailure(std::string_view log_text, const std::vector<std::string>& names,
                                 bool several_outputs) {
  // Each name stands in the text as a token that no message holds, and is put back into the
  // message found: a name cannot pose as a message then.
  const auto token = [](std::size_t i) { return "\x01" + std::to_string(i) + "\x01"; };
  std::string log(log_text);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.empty()) continue;
    const std::string t = token(i);
    for (std::size_t at = log.find(name); at != std::string::npos;
         at = log.find(name, at + t.size()))
      log.replace(at, name.size(), t);
  }
  const auto restore = [&](std::string text) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string t = token(i);
      for (std::size_t at = text.find(t); at != std::string::npos;
           at = text.find(t, at + names[i].size()))
        text.replace(at, t.size(), names[i]);
    }
    return text;
  };
  // Messages after which the output is not whole, even when the encoder exits with status 0:
  // a write or close that failed (a full disk), a packet the muxer refused, or nothing encoded.
  static constexpr std::string_view kFatal[] = {
      "Error writing trailer",
      "Error closing file",
      "av_interleaved_write_frame():",
      "Error muxing a packet",
      "Error submitting a packet to the muxer",
      "No space left on device",
      "Output file is empty, nothing was encoded",
      "Conversion failed!",
  };
  std::vector<console_line> lines = ConsoleLines(log);
  // Only the encoder's own messages count: the headers name the files and the indented lines
  // hold their metadata, and a file may be called "Error closing file.wav".
  std::erase_if(lines, [](const console_line& l) {
    return l.indented || l.text.starts_with("Input #") || l.text.starts_with("Output #");
  });
  for (const console_line& line : lines)
    for (const std::string_view fatal : kFatal)
      if (const std::size_t at = line.text.find(fatal); at != std::string_view::npos)
        return Cut(restore(WithoutAddress(line.text.substr(at))));
  // The closing summary cannot name the share of container data when no media data was
  // muxed at all, or when the file on disk is smaller than what was muxed into it.
  if (several_outputs) return {};
  for (const console_line& line : lines)
    if (line.text.find("muxing overhead: unknown") != std::string_view::npos)
      return "Incomplete output: nothing was encoded, or not all of it was written";
  return {};
}
