// Console parsers: text operations, stream lines, progress chunks, and recorded probe texts
// of Debian's ffmpeg 5.1 and of newer encoders.

#include <gtest/gtest.h>
#include <locale.h>

#include <cmath>

#include "encoder/ffmpeg_tools.h"
#include "ffmpeg_tools_test_util.h"

using namespace ffmpeg_test;
using strings = std::vector<std::string>;

// Ffmpeg_FirstLine trims outer spaces and ends the line at the first line feed, dropping the
// carriage return before it. A carriage return with no line feed anywhere does not end the line,
// so " one\rtwo " keeps both words and loses only its outer spaces.
TEST(FfmpegText, LinesPartsAndValues) {
  EXPECT_EQ(Ffmpeg_FirstLine("  a b \r\nc"), "a b");
  EXPECT_EQ(Ffmpeg_FirstLine("a\nb\rc"), "a");            // the carriage return comes after
  EXPECT_EQ(Ffmpeg_FirstLine(" one\rtwo "), "one\rtwo");  // no line feed: the whole text
  EXPECT_EQ(Ffmpeg_FirstLine(""), "");

  // Ffmpeg_SplitParts splits at every comma and keeps each part as written, spaces and empty parts
  // included: "a, b,,c " gives four parts. A text with no comma, even an empty one, gives a single
  // part.
  EXPECT_EQ(Ffmpeg_SplitParts("a, b,,c "), (strings{"a", " b", "", "c "}));
  EXPECT_EQ(Ffmpeg_SplitParts("abc"), (strings{"abc"}));
  EXPECT_EQ(Ffmpeg_SplitParts(""), (strings{""}));
  // Ffmpeg_FindPart returns the index of the first matching part. "Hz x" at index 1 matches before
  // the exact "Hz" at index 2, so a match need not be the whole part; -1 means no part matched.
  EXPECT_EQ(Ffmpeg_FindPart({"a", "Hz x", "Hz"}, "Hz"), 1);
  EXPECT_EQ(Ffmpeg_FindPart({"a"}, "hz"), -1);

  // Ffmpeg_ValueAfter gives the word after the key, skipping spaces and stopping at the next
  // space; Ffmpeg_ValueBefore gives the word just ahead of the key. In " 1280x720 [SAR 1:1 DAR
  // 16:9]" the key "x" gives "720" and "1280". A missing key gives two empty strings, and so does
  // nothing but spaces before the key.
  const struct {
    const char* key;
    const char* text;
    std::string after;
    std::string before;
  } cases[] = {
      {"bitrate:", " bitrate: 1411 kb/s", "1411", ""},
      {" kb/s", " 128 kb/s (default)", "(default)", "128"},
      {"x", " 1280x720 [SAR 1:1 DAR 16:9]", "720", "1280"},
      {"x", "no such key", "", ""},
      {"Duration:", "Duration: 00:01:02.50", "00:01:02.50", ""},
      {":", "16:9", "9", "16"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ffmpeg_ValueAfter(c.key, c.text), c.after) << c.key << " in " << c.text;
    EXPECT_EQ(Ffmpeg_ValueBefore(c.key, c.text), c.before) << c.key << " in " << c.text;
  }
}

// A German locale is tried because it writes decimals with a comma. If it is installed, a parser
// that followed the locale would misread "29.97" and accept "1,5"; without it, the cases still run
// under the current locale.
TEST(FfmpegText, NumbersAndTimesUseAPointUnderEveryLocale) {
  // The user's locale may use a decimal comma; the encoder never does.
  const bool comma_locale = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  // The real must fill the whole text, so these all give the fallback: a leading space, a unit
  // such as "k", trailing letters, a comma, "nan" and an empty text. A sign and an exponent are
  // accepted. Ffmpeg_ParseInt is stricter and also gives 0 for "29.97" and "1e3".
  const struct {
    const char* text;
    double real;  // Ffmpeg_ParseReal with default -7
    std::int64_t integer;
  } numbers[] = {
      {"29.97", 29.97, 0}, {"25", 25, 25},   {"-3", -3, -3},   {"+4", 4, 4},
      {"90k", -7, 0},      {"", -7, 0},      {" 1", -7, 0},    {"1,5", -7, 0},
      {"nan", -7, 0},      {"1e3", 1000, 0}, {"12abc", -7, 0},
  };
  for (const auto& n : numbers) {
    EXPECT_EQ(Ffmpeg_ParseReal(n.text, -7), n.real) << n.text;
    EXPECT_EQ(Ffmpeg_ParseInt(n.text), n.integer) << n.text;
  }
  // Ffmpeg_ParseTime reads hours, minutes and seconds, taking the digits after the point as
  // hundredths: ".45" adds 0.45 and ".5" adds 0.05. In "1:2:3.4,5" the ".4" adds 0.04 and the ",5"
  // adds nothing. "N/A" and an empty text give 0. Hours have no upper limit, so 100 hours give
  // 360000 s.
  const struct {
    const char* text;
    double seconds;
  } times[] = {
      {"00:01:23.45", 83.45},
      {"01:02:03", 3723},
      {"N/A", 0},
      {"", 0},
      {"-00:00:00.0", 0},
      {"00:00:10.5", 10.05},
      {"100:00:00.0", 360000},
      {"1:2:3.4,5", 3723.04},
  };
  // A tolerance of 1e-9 absorbs the rounding of sums such as 83 + 0.45.
  for (const auto& t : times) EXPECT_NEAR(Ffmpeg_ParseTime(t.text), t.seconds, 1e-9) << t.text;
  // Only a successful switch is undone. It goes back to "C" so that later tests in the same
  // program do not run under the German locale.
  if (comma_locale) setlocale(LC_ALL, "C");
}

// Ffmpeg_LayoutChannels gives the channel count of each layout name, with or without a
// parenthesised variant. Each dotted form counts as the sum of its numbers, so "5.1.2" is 8,
// "7.1.4" is 12 and "22.2" is 24. These all give 0: sample formats, a rate, four dotted numbers,
// an empty name and ".1".
TEST(FfmpegText, EveryChannelLayoutNameGivesItsCount) {
  const struct {
    const char* name;
    int channels;
  } layouts[] = {
      {"mono", 1},
      {"stereo", 2},
      {"downmix", 2},
      {"2.1", 3},
      {"3.0", 3},
      {"3.0(back)", 3},
      {"quad", 4},
      {"quad(side)", 4},
      {"4.0", 4},
      {"3.1", 4},
      {"5.0", 5},
      {"5.0(side)", 5},
      {"4.1", 5},
      {"5.1", 6},
      {"5.1(side)", 6},
      {"6.0", 6},
      {"6.0(front)", 6},
      {"hexagonal", 6},
      {"6.1", 7},
      {"6.1(back)", 7},
      {"6.1(front)", 7},
      {"7.0", 7},
      {"7.0(front)", 7},
      {"7.1", 8},
      {"7.1(wide)", 8},
      {"7.1(wide-side)", 8},
      {"7.1(top)", 8},
      {"octagonal", 8},
      {"5.1.2", 8},
      {"7.1.4", 12},
      {"hexadecagonal", 16},
      {"22.2", 24},
      {"fltp", 0},
      {"s16", 0},
      {"48000 Hz", 0},
      {"1.2.3.4", 0},
      {"", 0},
      {".1", 0},
  };
  for (const auto& l : layouts) EXPECT_EQ(Ffmpeg_LayoutChannels(l.name), l.channels) << l.name;
}

namespace {

// The expected result of one probe text. ok is what Ffmpeg_ParseProbe returns; then come the
// file's length and overall kb/s, the video fields and the audio fields.
struct expected_probe {
  bool ok;
  double duration;
  std::int32_t bitrate;
  const char* vcodec;
  int width, height;
  double fps, aspect;
  // frames is checked against video.frame_count, and vbitrate against the video stream's own kb/s,
  // which is 0 when its line gives none.
  std::int64_t frames, vbitrate;
  // present means the stream was found with its details; supported is false for codec "none" even
  // when the stream is present.
  bool vpresent, vsupported;
  const char* acodec;
  int rate, channels;
  std::int64_t abitrate;
  bool apresent, asupported;
};

// Checks every parsed field against one expected_probe, under a trace that names the case. codec
// and codec_name must both equal the same expected codec string.
void ExpectProbe(const media_info& m, const expected_probe& e, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(m.video.duration, e.duration, 1e-9);
  EXPECT_EQ(m.bitrate_kbps, e.bitrate);
  EXPECT_EQ(m.video.codec, e.vcodec);
  EXPECT_EQ(m.video.codec_name, e.vcodec);
  EXPECT_EQ(m.video.width, e.width);
  EXPECT_EQ(m.video.height, e.height);
  EXPECT_NEAR(m.video.fps, e.fps, 1e-9);
  EXPECT_NEAR(m.video.aspect, e.aspect, 1e-9);
  EXPECT_EQ(m.video.frame_count, e.frames);
  EXPECT_EQ(m.video.bitrate_kbps, e.vbitrate);
  EXPECT_EQ(m.video.present, e.vpresent);
  EXPECT_EQ(m.video.supported, e.vsupported);
  EXPECT_EQ(m.audio.codec, e.acodec);
  EXPECT_EQ(m.audio.codec_name, e.acodec);
  EXPECT_EQ(m.audio.sample_rate, e.rate);
  EXPECT_EQ(m.audio.channels, e.channels);
  EXPECT_EQ(m.audio.bitrate_kbps, e.abitrate);
  // The audio takes the file's length only when audio is present or has a rate. Otherwise its
  // length must stay 0, even though the file has a length.
  EXPECT_NEAR(m.audio.duration, e.apresent || e.rate > 0 ? e.duration : 0, 1e-9);
  // The sample count is the rate times the parsed audio length, truncated: 22050 Hz for 1.5 s
  // gives 33075 samples.
  EXPECT_EQ(m.audio.sample_count, static_cast<std::int64_t>(e.rate * m.audio.duration));
  EXPECT_EQ(m.audio.present, e.apresent);
  EXPECT_EQ(m.audio.supported, e.asupported);
}

}  // namespace

// Parses hand-written stream lines, most behind a shared Duration line of 10 s at 3000 kb/s. The
// cases cover where the size, rate and aspect sit among the comma parts when pixel formats carry
// commas of their own.
TEST(FfmpegParseProbe, StreamLinesAndTheirEdgeCases) {
  const std::string head =
      "Input #0, avi, from 'a.avi':\n  Duration: 00:00:10.00, start: 0.000000, bitrate: 3000 "
      "kb/s\n";
  // In the worked example, 10 s at 29.97 fps gives 299.7, expected as 300 frames, and DAR 16:9
  // gives an aspect of 16/9; with no DAR, or with DAR 1:0, the aspect is 1. A length below one
  // frame (0.03 s at 30 fps) counts as unknown, while 0.04 s at 25 fps is exactly one frame and is
  // kept. A 104857 kb/s rate, the variable-rate mark, makes the length unknown and the frame count
  // 0.
  const struct {
    const char* name;
    std::string text;
    expected_probe e;
  } cases[] = {
      {"worked example",
       head + "    Stream #0:0(und): Video: h264 (High), yuv420p, 1280x720 [SAR 1:1 DAR 16:9], "
              "2500 kb/s, 29.97 fps, 29.97 tbr, 30k tbn, 59.94 tbc\n"
              "    Stream #0:1(und): Audio: aac (LC), 44100 Hz, stereo, fltp, 128 kb/s\n",
       {true, 10, 3000, "h264", 1280, 720, 29.97, 16.0 / 9, 300, 2500, true, true, "aac", 44100, 2,
        128, true, true}},
      {"pixel format with commas, size in part 3",
       head + "  Stream #0:0: Video: hevc (Main 10), yuv420p10le(tv, bt2020nc/bt2020/smpte2084), "
              "3840x2160, 25 tbr\n",
       {true, 10, 3000, "hevc", 3840, 2160, 25, 1, 250, 0, true, true, "", 0, 0, 0, false, false}},
      {"pixel format with two commas, size in part 4",
       head + "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709, "
              "progressive), 640x360 [SAR 1:1 DAR 16:9], 726 kb/s, 25 fps, 25 tbr, 12800 tbn "
              "(default)\n",
       {true, 10, 3000, "h264", 640, 360, 25, 16.0 / 9, 250, 726, true, true, "", 0, 0, 0, false,
        false}},
      {"xvid refinement and DAR 4:3",
       head + "  Stream #0:0: Video: mpeg4 (Advanced Simple Profile) (XVID / 0x44495658), yuv420p, "
              "640x480 [SAR 1:1 DAR 4:3], 25 tbr\n",
       {true, 10, 3000, "xvid", 640, 480, 25, 4.0 / 3, 250, 0, true, true, "", 0, 0, 0, false,
        false}},
      {"divx refinement, no DAR",
       head + "  Stream #0:0: Video: mpeg4 (Simple Profile) (DIVX / 0x58564944), yuv420p, 320x240, "
              "23.976 tbr\n"
              "  Stream #0:1: Audio: mp3, 48000 Hz, 6 channels, s16p\n",
       {true, 10, 3000, "divx", 320, 240, 23.976, 1, 240, 0, true, true, "mp3", 48000, 6, 0, true,
        true}},
      {"codec none: present but not supported",
       head + "  Stream #0:0: Video: none, yuv420p, 320x240, 25 tbr\n"
              "  Stream #0:1: Audio: none, 8000 Hz, mono\n",
       {true, 10, 3000, "none", 320, 240, 25, 1, 250, 0, true, false, "none", 8000, 1, 0, true,
        false}},
      {"Duration: N/A: the listed streams are there, of unknown length",
       "  Duration: N/A, start: 1.400000, bitrate: N/A\n"
       "  Stream #0:0: Video: h264 (Main), yuv420p, 1280x720, 25 tbr\n"
       "  Stream #0:1: Audio: mp2, 48000 Hz, stereo, s16p, 192 kb/s\n",
       {true, 0, 0, "h264", 1280, 720, 25, 1, 0, 0, true, true, "mp2", 48000, 2, 192, true, true}},
      {"a length shorter than one frame is unknown",
       "  Duration: 00:00:00.03, bitrate: 900 kb/s\n"
       "  Stream #0:0: Video: h264, yuv420p, 320x240, 30 tbr\n"
       "  Stream #0:1: Audio: aac, 44100 Hz, mono, fltp\n",
       {true, 0, 900, "h264", 320, 240, 30, 1, 0, 0, true, true, "aac", 44100, 1, 0, true, true}},
      {"one frame long is a length",
       "  Duration: 00:00:00.04, bitrate: 434 kb/s\n"
       "  Stream #0:0: Video: mjpeg (Baseline), yuvj444p(pc, bt470bg/unknown/unknown), 64x64 "
       "[SAR 1:1 DAR 1:1], 25 fps, 25 tbr, 25 tbn\n",
       {true, 0.04, 434, "mjpeg", 64, 64, 25, 1, 1, 0, true, true, "", 0, 0, 0, false, false}},
      {"a length estimated from the variable-rate mark is unknown",
       "  Duration: 00:00:04.00, bitrate: 104857 kb/s\n"
       "  Stream #0:0: Video: mpeg2video (Main), yuv420p(tv), 720x576 [SAR 16:15 DAR 4:3], "
       "104857 kb/s, 25 fps, 25 tbr, 1200k tbn\n",
       {true, 0, 104857, "mpeg2video", 720, 576, 25, 4.0 / 3, 0, 104857, true, true, "", 0, 0, 0,
        false, false}},
      {"a video without a size is not there",
       "  Duration: 00:00:00.04, start: 0.000000, bitrate: 4000 kb/s\n"
       "  Stream #0:0: Video: rawvideo, none, 25 fps, 25 tbr, 25 tbn\n",
       {true, 0.04, 4000, "rawvideo", 0, 0, 25, 1, 1, 0, false, false, "", 0, 0, 0, false, false}},
      {"5.1(side) and DAR 1:0",
       head + "  Stream #0:0: Video: h264, yuv420p, 720x576 [SAR 1:1 DAR 1:0], 25 tbr\n"
              "  Stream #0:1: Audio: ac3, 48000 Hz, 5.1(side), fltp, 448 kb/s\n",
       {true, 10, 3000, "h264", 720, 576, 25, 1, 250, 0, true, true, "ac3", 48000, 6, 448, true,
        true}},
      {"quad is four channels",
       head + "  Stream #0:0: Audio: pcm_s16le, 48000 Hz, quad, s16, 3072 kb/s\n",
       {true, 10, 3000, "", 0, 0, 0, 0, 0, 0, false, false, "pcm_s16le", 48000, 4, 3072, true,
        true}},
      {"cover art is not a video",
       head + "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 320 kb/s\n"
              "  Stream #0:1: Video: mjpeg (Baseline), yuvj420p(pc, bt470bg/unknown/unknown), "
              "500x500 [SAR 1:1 DAR 1:1], 25 tbr, 90k tbn (attached pic)\n",
       {true, 10, 3000, "", 0, 0, 0, 0, 0, 0, false, false, "mp3", 44100, 2, 320, true, true}},
      {"no duration line",
       "Input #0, avi\n  Stream #0:0: Video: h264, yuv420p, 640x480, 25 tbr\n",
       {false, 0, 0, "", 0, 0, 0, 0, 0, 0, false, false, "", 0, 0, 0, false, false}},
  };
  // Each media_info starts with a stale container and width, so the cases show that parsing clears
  // earlier values. The container comes back empty, and the width is the case's own, 0 when the
  // text gives no size.
  for (const auto& c : cases) {
    media_info m;
    m.container = "stale";
    m.video.width = 99;
    // The clearing holds even for the case with no duration line, where the parse fails but every
    // field must still be reset.
    EXPECT_EQ(Ffmpeg_ParseProbe(c.text, m), c.e.ok) << c.name;
    EXPECT_EQ(m.container, "");
    ExpectProbe(m, c.e, c.name);
  }
}

// A codec name of 300 characters is stored as its first 255.
TEST(FfmpegParseProbe, LongTextsAreCutTo255) {
  media_info m;
  const std::string codec(300, 'c');
  ASSERT_TRUE(Ffmpeg_ParseProbe(
      "  Duration: 00:00:01.00\n  Stream #0:0: Audio: " + codec + ", 8000 Hz, mono\n", m));
  EXPECT_EQ(m.audio.codec, std::string(255, 'c'));
}

// Parses probe texts recorded from real encoders and kept as fixtures. Three of them give lengths
// that cannot be right; those lengths must come out as 0 while the streams themselves are kept.
TEST(FfmpegParseProbe, RecordedTextsOfRealEncoders) {
  const struct {
    const char* file;
    expected_probe e;
  } cases[] = {
      {"ffmpeg51/probe_h264_aac_mp4.txt",
       {true, 2, 867, "h264", 640, 360, 25, 16.0 / 9, 50, 726, true, true, "aac", 48000, 2, 127,
        true, true}},
      {"ffmpeg51/probe_mono_wav.txt",
       {true, 1.5, 353, "", 0, 0, 0, 0, 0, 0, false, false, "pcm_s16le", 22050, 1, 352, true,
        true}},
      {"ffmpeg51/probe_cover_mp3.txt",
       {true, 2.04, 65, "", 0, 0, 0, 0, 0, 0, false, false, "mp3", 44100, 1, 64, true, true}},
      {"ffmpeg51/probe_surround51_ac3.txt",
       {true, 2.02, 448, "", 0, 0, 0, 0, 0, 0, false, false, "ac3", 48000, 6, 448, true, true}},
      {"ffmpeg51/probe_surround71_m4a.txt",
       {true, 2, 476, "", 0, 0, 0, 0, 0, 0, false, false, "aac", 48000, 8, 467, true, true}},
      {"ffmpeg51/probe_vp8_webm.txt",
       {true, 2, 212, "vp8", 320, 240, 30, 4.0 / 3, 60, 0, true, true, "vorbis", 44100, 1, 0, true,
        true}},
      {"ffmpeg51/probe_text_mp4.txt",
       {false, 0, 0, "", 0, 0, 0, 0, 0, 0, false, false, "", 0, 0, 0, false, false}},
      {"newer/probe_h264_71_mp4.txt",
       {true, 10, 5271, "h264", 1920, 1080, 30, 16.0 / 9, 300, 4877, true, true, "aac", 48000, 8,
        394, true, true}},
      {"newer/probe_hevc_hdr_50side_mkv.txt",
       {true, 83.45, 15633, "hevc", 3840, 2160, 23.98, 16.0 / 9, 2001, 0, true, true, "eac3", 48000,
        5, 640, true, true}},
      {"newer/probe_quad_wav.txt",
       {true, 3, 3072, "", 0, 0, 0, 0, 0, 0, false, false, "pcm_s16le", 48000, 4, 3072, true,
        true}},
      {"newer/probe_xvid_61_avi.txt",
       {true, 2530.04, 1180, "xvid", 720, 400, 25, 1.8, 63251, 998, true, true, "ac3", 48000, 7,
        448, true, true}},
      {"newer/probe_ts_duration_na.txt",
       {true, 0, 0, "h264", 1280, 720, 25, 16.0 / 9, 0, 0, true, true, "mp2", 48000, 2, 192, true,
        true}},
      // Lengths that cannot be true: an MPEG-1 elementary stream of 20 s whose header rate is
      // the variable-rate mark, a 20 s recording whose container says 10 ms, five samples.
      {"ffmpeg51/probe_bogus_rate_m1v.txt",
       {true, 0, 104848, "mpeg1video", 160, 120, 25, 4.0 / 3, 0, 104857, true, true, "", 0, 0, 0,
        false, false}},
      {"ffmpeg51/probe_cut_length_mkv.txt",
       {true, 0, 858937, "mpeg1video", 160, 120, 25, 4.0 / 3, 0, 104857, true, true, "mp2", 44100,
        1, 384, true, true}},
      {"ffmpeg51/probe_five_samples_wav.txt",
       {true, 0, 6230, "", 0, 0, 0, 0, 0, 0, false, false, "pcm_s16le", 44100, 1, 705, true, true}},
      // The same mark in a program stream, whose length comes from its time stamps: kept.
      {"ffmpeg51/probe_vbr_mark_mpg.txt",
       {true, 19.76, 42, "mpeg1video", 160, 120, 25, 4.0 / 3, 494, 104857, true, true, "", 0, 0, 0,
        false, false}},
      // A headerless raw file: the encoder guesses raw video of no size, which is no stream.
      {"ffmpeg51/probe_headerless_raw.txt",
       {true, 0.04, 4000, "rawvideo", 0, 0, 25, 1, 1, 0, false, false, "", 0, 0, 0, false, false}},
  };
  for (const auto& c : cases) {
    media_info m;
    EXPECT_EQ(Ffmpeg_ParseProbe(ReadAll(kFixtures + c.file), m), c.e.ok) << c.file;
    ExpectProbe(m, c.e, c.file);
  }
}

// The first attached picture: its stream number in the file and its codec; none without one.
TEST(FfmpegParseProbe, CoverPicture) {
  // Parsing into the same media_info again must reset the cover found before. The MP3's picture at
  // stream 1 gives way to -1 and an empty codec for a file without a picture.
  media_info m;
  ASSERT_TRUE(Ffmpeg_ParseProbe(ReadAll(kFixtures + "ffmpeg51/probe_cover_mp3.txt"), m));
  EXPECT_EQ(m.cover_index, 1);
  EXPECT_EQ(m.cover_codec, "mjpeg");
  EXPECT_FALSE(m.video.present);
  ASSERT_TRUE(Ffmpeg_ParseProbe(ReadAll(kFixtures + "ffmpeg51/probe_h264_aac_mp4.txt"), m));
  EXPECT_EQ(m.cover_index, -1);
  EXPECT_EQ(m.cover_codec, "");
  const std::string head =
      "Input #3, mov,mp4,m4a,3gp,3g2,mj2, from 'a.m4a':\n  Duration: 00:00:01.50, start: "
      "0.000000, bitrate: 140 kb/s\n  Stream #3:0[0x1](und): Audio: aac (LC) (mp4a / "
      "0x6134706D), 44100 Hz, stereo, fltp, 128 kb/s (default)\n";
  // With two attached pictures, the first is reported: stream 3:1, in PNG. The index is the number
  // after the input number's colon, so it is 1 here, not 3.
  ASSERT_TRUE(Ffmpeg_ParseProbe(head +
                                    "  Stream #3:1[0x0]: Video: png, rgb24(pc), 200x200, 90k tbr, "
                                    "90k tbn (attached pic)\n  Stream #3:2[0x0]: Video: mjpeg, "
                                    "yuvj420p, 100x100, 90k tbn (attached pic)\n",
                                m));
  EXPECT_EQ(m.cover_index, 1);
  EXPECT_EQ(m.cover_codec, "png");
  // A real H.264 stream in the picture's place is no cover, so the index stays -1 and the video
  // counts as present.
  ASSERT_TRUE(Ffmpeg_ParseProbe(
      head + "  Stream #3:1: Video: h264 (High), yuv420p, 640x360, 25 fps (default)\n", m));
  EXPECT_EQ(m.cover_index, -1);
  EXPECT_TRUE(m.video.present);
}

// Each chunk is a piece of the encoder's console text. A progress line reports its time in seconds
// and its size in kB, and "kB", "KiB" and the final "Lsize" are read the same way. A negative or
// N/A time gives no call, and "size=N/A" reports 0 kB.
TEST(FfmpegParseProgress, ChunksGiveSecondsAndKilobytes) {
  const struct {
    const char* chunk;
    bool called;
    double seconds;
    std::int64_t kb;
  } cases[] = {
      {"frame=  250 fps= 50 q=28.0 size=    1024kB time=00:00:10.00 bitrate= 838.9kbits/s", true,
       10.0, 1024},
      {"frame=  250 fps= 50 q=28.0 size=    1024KiB time=00:00:10.00 bitrate= 838.9kbits/s "
       "speed=2x",
       true, 10.0, 1024},
      {"size=       0kB time=00:00:00.04 bitrate=N/A", true, 0.04, 0},
      {"frame=   50 Lsize=     782kB time=00:00:02.01 bitrate=3177.7kbits/s", true, 2.01, 782},
      {"frame=    1 size=       0KiB time=-00:00:00.05 bitrate=N/A", false, 0, 0},
      {"frame=    0 size=       0KiB time=N/A bitrate=N/A", false, 0, 0},
      {"size=N/A time=00:01:00.00 bitrate=N/A", true, 60.0, 0},
      {"time=01:00:00.00", true, 3600.0, 0},
      {"Stream mapping:\n  Stream #0:0 -> #0:0 (h264 (native) -> mpeg4 (native))\n", false, 0, 0},
      {"size=     100kB time=00:00:01.00\rframe=  2 size=     200kB time=00:00:02.00\r", true, 1.0,
       100},                                    // only the first progress line of a chunk counts
      {"e=00:00:03.00 bitrate=", false, 0, 0},  // fragment of a line cut between two chunks
  };
  for (const auto& c : cases) {
    // The log is seeded with "before|" to show that the chunk is appended to it rather than put in
    // its place.
    RecCB_ cb;
    cb.log = "before|";
    bool called = false;
    double seconds = -1;
    std::int64_t kb = -1;
    // The callback returns false, asking to stop. So Ffmpeg_ParseProgress returns false exactly on
    // chunks that made a call, and true on the others.
    cb.on_progress = [&](double s, std::int64_t k) {
      called = true;
      seconds = s;
      kb = k;
      return false;
    };
    EXPECT_EQ(Ffmpeg_ParseProgress(c.chunk, cb), !c.called) << c.chunk;
    EXPECT_EQ(called, c.called) << c.chunk;
    if (c.called) {
      EXPECT_NEAR(seconds, c.seconds, 1e-9) << c.chunk;
      EXPECT_EQ(kb, c.kb) << c.chunk;
    }
    // Every chunk reaches the log, whether or not it held progress.
    EXPECT_EQ(cb.log, std::string("before|") + c.chunk);
  }
  // Without a progress callback, the chunk is still logged and Ffmpeg_ParseProgress returns true,
  // so the run goes on.
  RecCB_ no_callback;
  EXPECT_TRUE(Ffmpeg_ParseProgress("time=00:00:05.00 size= 1kB", no_callback));
  EXPECT_EQ(no_callback.log, "time=00:00:05.00 size= 1kB");
}
