// flenmark-cli with the real encoder on media whose printed length cannot be true (an MPEG-1
// elementary stream whose header rate is the variable-rate mark, a recording whose container
// gives 10 ms for 20 s, a WAV of five samples), a headerless raw file, and inputs that cannot
// be added at all: what converts converts whole, what is refused says why, and the probe agrees.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "workflow_cli_support.h"

namespace fs = std::filesystem;
using cli_test::Ffmpeg;

namespace {

constexpr double kLength = 20;  // seconds of the MPEG-1 stream and of the recording

std::string Bytes(const std::string& path) {
  return cli_test::ReadAll(path);
}
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every sequence header's 18-bit rate field (after the 12-bit sizes, the aspect and the frame
// rate code) becomes 0x3FFFF; returns how many were changed.
int OverwriteSequenceRates(std::string& es) {
  int n = 0;
  const std::string start("\x00\x00\x01\xb3", 4);
  for (std::size_t at = es.find(start); at != std::string::npos && at + 11 <= es.size();
       at = es.find(start, at + 4)) {
    auto* b = reinterpret_cast<unsigned char*>(es.data() + at + 8);
    std::uint32_t v = (std::uint32_t{b[0]} << 16) | (std::uint32_t{b[1]} << 8) | b[2];
    v |= 0x3FFFFu << 6;
    b[0] = static_cast<unsigned char>(v >> 16);
    b[1] = static_cast<unsigned char>(v >> 8);
    b[2] = static_cast<unsigned char>(v);
    ++n;
  }
  return n;
}

// The Matroska segment's Duration element (ID 0x4489, an 8-byte float in milliseconds) says
// 10 ms; false when there is none.
bool OverwriteMatroskaDuration(std::string& mkv) {
  const std::size_t at = mkv.find("\x44\x89\x88", 0, 3);
  if (at == std::string::npos || at + 11 > mkv.size()) return false;
  const double ms = 10;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &ms, 8);
  for (int i = 0; i < 8; ++i) mkv[at + 3 + i] = static_cast<char>(bits >> (56 - 8 * i));
  return true;
}

// Seconds of media a file decodes to: the last position the encoder reports when it decodes
// the whole file (container lengths are what is under test, so they are not trusted).
double DecodedSeconds(const std::string& file, const std::string& scratch) {
  auto r = cli_test::Run({"ffmpeg", "-hide_banner", "-i", file, "-f", "null", "-"}, scratch);
  const auto t = r.err.rfind("time=");
  if (r.status != 0 || t == std::string::npos) return -1;
  const std::string hms = r.err.substr(t + 5, 11);  // 00:00:20.00
  return std::stod(hms.substr(0, 2)) * 3600 + std::stod(hms.substr(3, 2)) * 60 +
         std::stod(hms.substr(6));
}

class CliRealMedia : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/flenmark_realXXXXXX";
    media_ = mkdtemp(tmpl);
    media_ += "/";
    const std::string log = media_ + "make";
    const std::string rate = std::to_string(static_cast<int>(kLength));
    // An MPEG-1 elementary stream, small on purpose: from its size and the rate mark the
    // encoder estimates a length of a few milliseconds.
    ok_ = Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=" + rate, "-c:v",
                  "mpeg1video", "-q:v", "31", "-g", "250", "-f", "mpeg1video", media_ + "made.m1v"},
                 log);
    std::string es = Bytes(media_ + "made.m1v");
    ok_ = ok_ && OverwriteSequenceRates(es) > 0;
    Write(media_ + "clip.m1v", es);
    // A recording of picture and sound whose container gives a length of 10 ms.
    ok_ = ok_ && Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=" + rate, "-f",
                         "lavfi", "-i", "sine=frequency=440:duration=" + rate, "-c:v", "mpeg1video",
                         "-q:v", "31", "-c:a", "mp2", media_ + "made.mkv"},
                        log);
    std::string mkv = Bytes(media_ + "made.mkv");
    ok_ = ok_ && OverwriteMatroskaDuration(mkv);
    Write(media_ + "cut.mkv", mkv);
    // Five samples of sound.
    ok_ = ok_ && Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-af",
                         "atrim=end_sample=5", "-c:a", "pcm_s16le", media_ + "five.wav"},
                        log);
    ok_ = ok_ && Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=1",
                         media_ + "good.wav"},
                        log);
    // Bytes without any header: the encoder takes them for raw video of no size.
    std::mt19937 gen(21);
    std::string noise(20000, '\0');
    for (char& c : noise) c = static_cast<char>(gen());
    Write(media_ + "headerless.raw", noise);
    Write(media_ + "broken.mp4", noise);
    Write(media_ + "notes.txt", "This is a text file.\n");
  }
  static void TearDownTestSuite() { fs::remove_all(media_); }

  void SetUp() override {
    ASSERT_TRUE(ok_) << "could not make the test media";
    char tmpl[] = "/tmp/flenmark_realrunXXXXXX";
    dir_ = mkdtemp(tmpl);
    dir_ += "/";
    std::ofstream(dir_ + "settings.xml") << "<!-- Flenmark: Configuration File -->\r\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // flenmark-cli with --json: its results, or a failure naming what it printed.
  nlohmann::json Cli(std::vector<std::string> args, int want_status) {
    args.insert(args.begin(), {FLENMARK_CLI, "--config", dir_ + "settings.xml", "--json"});
    auto r = cli_test::Run(args, dir_ + "run");
    EXPECT_EQ(r.status, want_status) << r.out << r.err;
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_TRUE(j.is_array()) << r.out << r.err;
    return j.is_array() ? j : nlohmann::json::array();
  }
  std::string Media(const std::string& name) const { return media_ + name; }

  static inline std::string media_;
  static inline bool ok_ = false;
  std::string dir_;
};

}  // namespace

TEST_F(CliRealMedia, FilesWithBrokenLengthsConvertWhole) {
  const struct {
    const char* input;
    const char* format;
    const char* output;
    double seconds;
    bool video, audio;  // the streams the output must have
  } cases[] = {
      {"clip.m1v", "MPEG-4", "clip.mp4", kLength, true, false},
      // The picture too: a length shorter than a frame once made it look like sound only.
      {"cut.mkv", "MPEG-4", "cut.mp4", kLength, true, true},
      {"cut.mkv", "MP3", "cut.mp3", kLength, false, true},
      {"five.wav", "MP3", "five.mp3", 0, false, true},
      {"five.wav", "WAV", "five.wav", 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " to " + c.format);
    const std::string out = dir_ + "out/";
    fs::remove_all(out);
    auto results = Cli({"--format", c.format, "-o", out, Media(c.input)}, 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["status"], "Done") << results[0]["reason"];
    EXPECT_EQ(results[0]["output"], out + c.output);
    const auto streams = cli_test::Probe(out + c.output, dir_ + "probe");
    EXPECT_EQ(streams.video, c.video);
    EXPECT_EQ(streams.audio, c.audio);
    const double decoded = DecodedSeconds(out + c.output, dir_ + "decode");
    if (c.seconds > 0)
      EXPECT_NEAR(decoded, c.seconds, 0.1);
    else
      EXPECT_GE(decoded, 0);  // decodes; five samples are a frame or two of sound
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
  }
}

TEST_F(CliRealMedia, AVideoWithoutSoundIsRefusedForAnAudioFormatBeforeTheEncoderStarts) {
  const std::string out = dir_ + "out/";
  auto results = Cli({"--format", "MP3", "-o", out, Media("clip.m1v"), Media("good.wav")}, 1);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]["status"], "ERROR");
  // Not the encoder's "Output file #0 does not contain any stream": it never ran.
  EXPECT_EQ(results[0]["reason"], "This file has no audio track.");
  EXPECT_EQ(results[0]["output"], "");
  EXPECT_EQ(results[1]["status"], "Done");
  EXPECT_FALSE(fs::exists(out + "clip.mp3"));
  EXPECT_FALSE(fs::exists(out + "_flmk_output.tmp"));
}

TEST_F(CliRealMedia, ProbeAndConversionAgreeAndEveryInputIsListedInOrder) {
  // Whatever the probe calls fine converts; whatever it refuses, conversion refuses with the
  // same reason.
  const std::vector<std::string> names = {"headerless.raw", "broken.mp4", "five.wav", "clip.m1v"};
  std::vector<std::string> files;
  for (const auto& n : names) files.push_back(Media(n));
  std::vector<std::string> probe_args = {"--probe"};
  probe_args.insert(probe_args.end(), files.begin(), files.end());
  auto probes = Cli(probe_args, 1);
  std::vector<std::string> convert_args = {"--format", "MPEG-4", "-o", dir_ + "out/"};
  convert_args.insert(convert_args.end(), files.begin(), files.end());
  auto results = Cli(convert_args, 1);
  ASSERT_EQ(probes.size(), names.size());
  ASSERT_EQ(results.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(results[i]["input"], files[i]);
    EXPECT_EQ(probes[i]["ok"], results[i]["status"] == "Done") << results[i]["reason"];
    if (probes[i]["ok"] == false) {
      EXPECT_EQ(results[i]["reason"], probes[i]["reason"]);
    }
  }
  EXPECT_EQ(probes[0]["reason"], "no audio or video stream");
  EXPECT_EQ(results[1]["reason"],
            "not a media file the encoder can read (Invalid data found when processing input)");

  // One unreadable file, one text file and one good file: all three, in that order.
  results = Cli({"--format", "MP3", "-o", dir_ + "mp3/", Media("broken.mp4"), Media("notes.txt"),
                 Media("good.wav")},
                1);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0]["input"], Media("broken.mp4"));
  EXPECT_EQ(results[0]["status"], "ERROR");
  EXPECT_EQ(results[0]["reason"],
            "not a media file the encoder can read (Invalid data found when processing input)");
  EXPECT_EQ(results[1]["input"], Media("notes.txt"));
  EXPECT_EQ(results[1]["status"], "ERROR");
  EXPECT_EQ(results[1]["reason"], "not a media file");
  EXPECT_EQ(results[2]["input"], Media("good.wav"));
  EXPECT_EQ(results[2]["status"], "Done");
  EXPECT_EQ(results[2]["reason"], "");
}
