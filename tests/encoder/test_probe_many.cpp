// Several files per encoder start: the fake encoder describes its inputs in order and stops at
// the first it cannot read, as the real one does; every file must get what its own probe gives.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "encoder/ffmpeg_tools.h"
#include "ffmpeg_tools_test_util.h"
#include "probe_many_util.h"

using namespace ffmpeg_test;

namespace {

// Script for the fake encoder describing a readable stereo WAV, where {k} stands for the input
// number and {name} for the path. The duration is seconds plus 0.5, and seconds must be a single
// digit because it is written after "00:00:0".
std::string AudioFile(int seconds) {
  return "FAKE-MEDIA\nGuessed Channel Layout for Input Stream #{k}.0 : stereo\n"
         "Input #{k}, wav, from '{name}':\n"
         "  Duration: 00:00:0" +
         std::to_string(seconds) +
         ".50, bitrate: 1411 kb/s\n"
         "  Stream #{k}:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 44100 Hz, stereo, s16, "
         "1411 kb/s\n";
}

// Metadata that looks like another input's header must stay part of this file.
const std::string kVideoFile =
    "FAKE-MEDIA\nInput #{k}, mov,mp4,m4a,3gp,3g2,mj2, from '{name}':\n"
    "  Metadata:\n"
    "    title           : Input #1, wav, from 'x':\n"
    "  Duration: 00:00:02.00, start: 0.000000, bitrate: 500 kb/s\n"
    "  Stream #{k}:0(und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709, "
    "progressive), 640x360 [SAR 1:1 DAR 16:9], 400 kb/s, 25 fps, 25 tbr, 12800 tbn (default)\n"
    "  Stream #{k}:1(und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, 5.1, fltp, 96 kb/s\n";

// SetUp points the encoder path at the fake and turns on its multi-input probing. It also gives it
// a file in the temporary directory to log each start. TearDown undoes all three in reverse order.
class FakeProbeMany : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = encoder_path;
    encoder_path = kFake;
    setenv("FAKE_FFMPEG_PROBE_INPUTS", "1", 1);
    setenv("FAKE_FFMPEG_CALLS_FILE", (dir_ / "calls").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("FAKE_FFMPEG_PROBE_INPUTS");
    unsetenv("FAKE_FFMPEG_CALLS_FILE");
    encoder_path = saved_;
  }

  // Writes the content under the temporary directory and returns the full path, which is what the
  // probes are given.
  std::string File(const std::string& name, const std::string& content) {
    WriteAll(dir_ / name, content);
    return dir_ / name;
  }

  // The encoder starts so far, each as its joined arguments (names may hold line feeds);
  // cleared by the call.
  std::vector<std::string> TakeCalls() {
    std::vector<std::string> calls;
    const std::string text = ReadAll(dir_ / "calls");
    std::size_t start = 0;
    // Each start in the log ends with a NUL byte, because a NUL cannot appear in a name the way a
    // line feed can. Any trailing text without a NUL is dropped.
    for (std::size_t nl = text.find('\0'); nl != std::string::npos; nl = text.find('\0', start)) {
      calls.push_back(text.substr(start, nl - start));
      start = nl + 1;
    }
    // Removing the log means the next call sees only the starts made after this one.
    std::remove((dir_ / "calls").c_str());
    return calls;
  }

  // Probes `paths` chunked, then each alone, and compares every result.
  void ExpectSameAsSingleProbes(const std::vector<std::string>& paths,
                                const ffmpeg_probe_chunking& limits = {}) {
    std::vector<ffmpeg_probe_result> chunked;
    EXPECT_TRUE(Ffmpeg_ProbeMany(paths, chunked, {}, limits));
    ASSERT_EQ(chunked.size(), paths.size());
    // The log is taken before the single probes run, so calls_ holds only the starts of the
    // chunked probe. The final TakeCalls throws away the starts of the single probes.
    calls_ = TakeCalls();
    for (std::size_t i = 0; i < paths.size(); ++i)
      ExpectSameResult(chunked[i], SingleProbe(paths[i]), paths[i]);
    TakeCalls();
  }

  temp_dir dir_;
  std::string saved_;
  std::vector<std::string> calls_;  // the starts of the chunked probe
};

// Counts occurrences of "-i " in a logged start, searching again from one past each match.
std::size_t Inputs(const std::string& call) {
  std::size_t n = 0;
  for (std::size_t at = call.find("-i "); at != std::string::npos; at = call.find("-i ", at + 1))
    ++n;
  return n;
}

}  // namespace

TEST_F(FakeProbeMany, EveryFileGetsWhatItsOwnProbeGivesAndARunStopsAtAnUnreadableFile) {
  const std::vector<std::string> paths = {
      File("a0.wav", AudioFile(1)),
      File("v1.mp4", kVideoFile),
      File("text.wav", "not media\n"),
      File("a3.wav", AudioFile(3)),
      dir_ / "missing.wav",
      File("new\nline.wav", AudioFile(5)),
      File("it's \"quoted\" \\.wav", AudioFile(6)),
      File("a7.wav", AudioFile(7)),
  };
  ExpectSameAsSingleProbes(paths);
  // One start up to each unreadable file, one for the rest.
  ASSERT_EQ(calls_.size(), 3u);
  EXPECT_EQ(Inputs(calls_[0]), 8u);
  EXPECT_EQ(Inputs(calls_[1]), 5u);
  EXPECT_EQ(Inputs(calls_[2]), 3u);

  std::vector<ffmpeg_probe_result> r;
  ASSERT_TRUE(Ffmpeg_ProbeMany(paths, r));
  // Each duration is the seconds passed to AudioFile plus 0.5.
  EXPECT_DOUBLE_EQ(r[0].info.audio.duration, 1.5);
  EXPECT_EQ(r[1].info.video.width, 640);
  // The "5.1" layout of the video file's audio is read as 6 channels.
  EXPECT_EQ(r[1].info.audio.channels, 6);
  EXPECT_EQ(r[2].error, paths[2] + ": Invalid data found when processing input");
  EXPECT_EQ(r[4].error, paths[4] + ": No such file or directory");
  EXPECT_DOUBLE_EQ(r[5].info.audio.duration, 5.5);
  EXPECT_DOUBLE_EQ(r[6].info.audio.duration, 6.5);
  EXPECT_DOUBLE_EQ(r[7].info.audio.duration, 7.5);
  for (const std::size_t bad : {2u, 4u}) EXPECT_FALSE(r[bad].ok);
}

TEST_F(FakeProbeMany, ChunksKeepToTheirBounds) {
  std::vector<std::string> paths;
  for (int i = 0; i < 7; ++i) paths.push_back(File("a" + std::to_string(i) + ".wav", AudioFile(i)));
  // Seven files at three per start give runs of 3, 3 and 1.
  ExpectSameAsSingleProbes(paths, {.max_inputs = 3});
  ASSERT_EQ(calls_.size(), 3u);
  EXPECT_EQ(Inputs(calls_[0]), 3u);
  EXPECT_EQ(Inputs(calls_[1]), 3u);
  EXPECT_EQ(calls_[2], "-i " + paths[6]);  // one left: a plain probe

  // The argument text holds at most two of these paths.
  const std::size_t arg = (" -i \"" + paths[0] + "\"").size();
  ExpectSameAsSingleProbes(paths, {.max_arg_bytes = std::string("-hide_banner").size() + 2 * arg});
  ASSERT_EQ(calls_.size(), 4u);
  for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(Inputs(calls_[c]), 2u);
}

TEST_F(FakeProbeMany, AnUnusualRunIsDoneAgainFileByFile) {
  // A crash of the encoder on one input costs no other file its probe.
  {
    SCOPED_TRACE("crash");
    const std::vector<std::string> paths = {
        File("a0.wav", AudioFile(0)), File("a1.wav", AudioFile(1)),
        File("crash.wav", "FAKE-MEDIA\n{crash}\n"), File("a3.wav", AudioFile(3))};
    // After the crash the whole run is repeated one file at a time. That makes one start for the
    // four-input run plus four single starts.
    ExpectSameAsSingleProbes(paths);
    ASSERT_EQ(calls_.size(), 5u);
    EXPECT_EQ(Inputs(calls_[0]), 4u);
  }
  // An input that holds up its run is probed last, on its own.
  {
    SCOPED_TRACE("silence");
    std::string slow = AudioFile(1);
    // The hang is placed right after the marker line, before any header, so the run goes quiet for
    // 1500 ms, well past the 200 ms limit.
    slow.insert(std::string("FAKE-MEDIA\n").size(), "{hang 1500}\n");
    const std::vector<std::string> paths = {File("a0.wav", AudioFile(0)), File("slow.wav", slow),
                                            File("a2.wav", AudioFile(2)),
                                            File("a3.wav", AudioFile(3))};
    ExpectSameAsSingleProbes(paths, {.silence_ms = 200});
    ASSERT_EQ(calls_.size(), 5u);
    // Five starts: the run, one for each of the other three files, and the slow file alone at the
    // end.
    EXPECT_EQ(calls_.back(), "-i " + paths[1]);
  }
}

TEST_F(FakeProbeMany, ANameThatHoldsTheNextHeaderMakesTheTextAmbiguous) {
  // Relative names, so that one name can hold the very header of the next input.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The working directory is changed so that a relative name can hold a closing quote and the
  // following header exactly as the encoder would print them.
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  // The name ends the first input's header early and imitates input #1 for b.wav. The joined text
  // would then seem to describe b.wav as readable, although b.wav alone is not.
  const std::string evil =
      "evil.wav':\n  Duration: 00:00:09.00, bitrate: 1 kb/s\nInput #1, wav, from 'b.wav':\n"
      "  Duration: 00:00:01.00, bitrate: 1 kb/s\n  Stream #1:0: Audio: pcm, 8000 Hz, mono";
  WriteAll(evil, AudioFile(3));
  WriteAll("b.wav", "not media\n");
  WriteAll("c.wav", AudioFile(4));
  ExpectSameAsSingleProbes({evil, "b.wav", "c.wav"});
  EXPECT_EQ(calls_.size(), 4u);  // the chunk, then one start per file
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(FakeProbeMany, AStopEndsTheProbesAndAMissingEncoderIsReported) {
  const std::vector<std::string> paths = {File("a0.wav", AudioFile(0)),
                                          File("stuck.wav", "FAKE-MEDIA\n{hang 60000}\n"),
                                          File("a2.wav", AudioFile(2))};
  std::vector<ffmpeg_probe_result> r;
  int idle_calls = 0;
  // The callback lets the probe continue while the log is still empty. It returns false once a
  // start has been logged, which stops the probe while the stuck input is hanging.
  EXPECT_FALSE(Ffmpeg_ProbeMany(paths, r, [&] {
    ++idle_calls;
    return ReadAll(dir_ / "calls").empty();  // stop once the encoder has started
  }));
  EXPECT_GT(idle_calls, 0);
  ASSERT_EQ(r.size(), 3u);
  // After a stop, the results still cover every path, but none of them is marked as probed.
  for (const auto& one : r) EXPECT_FALSE(one.probed);
  // The installed idle handler stops it as well.
  Ffmpeg_SetIdleHandler([] { return false; });
  EXPECT_FALSE(Ffmpeg_ProbeMany(paths, r));
  Ffmpeg_SetIdleHandler({});
  TakeCalls();

  encoder_path = dir_ / "no-encoder";
  const std::vector<std::string> two = {paths[0], paths[2]};
  // A missing encoder does not make the whole call fail. Each file instead records that it was
  // never started, with an error that matches its own single probe.
  EXPECT_TRUE(Ffmpeg_ProbeMany(two, r));
  for (std::size_t i = 0; i < two.size(); ++i) {
    EXPECT_FALSE(r[i].started);
    EXPECT_FALSE(r[i].error.empty());
    ExpectSameResult(r[i], SingleProbe(two[i]), two[i]);
  }
}

TEST(ProbeSplit, SectionsFollowTheHeadersOfTheNamesGiven) {
  const std::vector<std::string> names = {"a.wav", "b'\n.wav", "c.wav"};
  const std::string a = "Input #0, wav, from 'a.wav':\n  Duration: 00:00:01.00\n";
  // The warning printed before b's header belongs to b's section, so sections start at whatever
  // follows the previous one, not at the header.
  const std::string b = "[mp3 @ 0x1] warn\nInput #1, mp3, from 'b'\n.wav':\n  Duration: 2\n";
  const std::string c = "Input #2, mov,mp4, from 'c.wav':\n  Metadata:\n    t : x\n";
  const std::string end = "At least one output file must be specified\n";
  struct split_case {
    const char* what;
    std::string text;
    bool ok;
    std::vector<std::string> sections;
    std::string rest;
  };
  const split_case cases[] = {
      {"all described", a + b + c + end, true, {a, b, c + end}, ""},
      {"the second unreadable",
       a + "b'\n.wav: Invalid data\n",
       true,
       {a},
       "b'\n.wav: Invalid data\n"},
      {"the first unreadable", "a.wav: No such file\n", true, {}, "a.wav: No such file\n"},
      {"no closing line", a + b + c, false, {}, ""},
      {"headers out of order", b + a + c + end, false, {}, ""},
      {"a header twice", a + a + b + c + end, false, {}, ""},
      {"a later header after a gap", a + c + end, false, {}, ""},
      {"nothing at all", "", false, {}, ""},
      {"indented header is metadata", "  " + a + b + c + end, false, {}, ""},
  };
  for (const auto& c2 : cases) {
    SCOPED_TRACE(c2.what);
    std::vector<std::string_view> sections;
    std::string_view rest;
    const bool ok = Ffmpeg_SplitProbeText(c2.text, names, sections, rest);
    EXPECT_EQ(ok, c2.ok);
    // When a split fails, the sections and rest are left unchecked.
    if (!ok || !c2.ok) continue;
    ASSERT_EQ(sections.size(), c2.sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i) EXPECT_EQ(sections[i], c2.sections[i]);
    EXPECT_EQ(rest, c2.rest);
  }
}
