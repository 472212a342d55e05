// The runner with the scripted fake encoder: chunk delivery, stopping, exit status, start
// errors, the idle handler, and the probe and progress handlers end to end.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>
#include <utility>

#include "encoder/ffmpeg_tools.h"
#include "ffmpeg_tools_test_util.h"
#include "foundation/platform/process.h"

using namespace ffmpeg_test;
using clock_type = std::chrono::steady_clock;

namespace {

struct recorder {
  std::vector<std::string> chunks;
  std::size_t stop_at = 0;  // return false on this chunk (1-based); 0 = never
  std::string joined() const {
    std::string all;
    for (const auto& c : chunks) all += c;
    return all;
  }
};

bool Record(std::string_view chunk, void* data) {
  auto* r = static_cast<recorder*>(data);
  r->chunks.emplace_back(chunk);
  return r->stop_at == 0 || r->chunks.size() < r->stop_at;
}

std::string Pattern(std::size_t size) {
  std::string s;
  for (std::size_t i = 0; s.size() < size; ++i)
    s += (i % 64 == 63) ? '\n' : static_cast<char>('a' + i % 26);
  return s;
}

class scoped_env {
 public:
  explicit scoped_env(std::vector<std::pair<std::string, std::string>> vars)
      : vars_(std::move(vars)) {
    for (const auto& [k, v] : vars_) setenv(k.c_str(), v.c_str(), 1);
  }
  ~scoped_env() {
    for (const auto& [k, v] : vars_) unsetenv(k.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::string>> vars_;
};

class FfmpegRun : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(WaitFor([] { return ChildrenOfSelf().empty(); }, 1000))
        << "an encoder process (or its zombie) was left behind";
  }
  temp_dir dir_;
};

}  // namespace

TEST_F(FfmpegRun, SilentEncoderWithStatusZeroSucceedsWithoutAnyChunk) {
  recorder r;
  EXPECT_TRUE(Ffmpeg_Run(kFake, "", Record, &r));
  EXPECT_TRUE(r.chunks.empty());
}

TEST_F(FfmpegRun, EveryByteArrivesInOrderInChunksOfAtMost2048) {
  const std::string text = Pattern(5000);
  WriteAll(dir_ / "script", text);
  const struct {
    const char* name;
    std::string settings;
    bool result;
  } cases[] = {
      {"all at once", "", true},
      {"pieces from both streams", " --fake-chunk=700 --fake-delay-ms=3 --fake-stream=both", true},
      {"status 1 after the text", " --fake-exit=1", false},
      {"held open after the text", " --fake-hold-ms=100 --fake-exit=2", false},
  };
  for (const auto& c : cases) {
    recorder r;
    EXPECT_EQ(Ffmpeg_Run(kFake, "-i x --fake-script=" + dir_ / "script" + c.settings, Record, &r),
              c.result)
        << c.name;
    EXPECT_EQ(r.joined(), text) << c.name;
    for (const auto& chunk : r.chunks) EXPECT_LE(chunk.size(), 2048u) << c.name;
  }
}

TEST_F(FfmpegRun, HandlerStopOnFirstChunkKillsTheEncoderAndDeliversNothingMore) {
  WriteAll(dir_ / "script", Pattern(5000));
  const std::string info = dir_ / "info";
  recorder r;
  r.stop_at = 1;
  // The encoder would stay ten minutes after its text: a run that waited for it instead of
  // ending it runs into the test's time limit.
  EXPECT_FALSE(Ffmpeg_Run(kFake,
                          "--fake-script=" + dir_ / "script" +
                              " --fake-chunk=100 --fake-delay-ms=20 --fake-hold-ms=600000"
                              " --fake-info-file=" +
                              info,
                          Record, &r));
  EXPECT_EQ(r.chunks.size(), 1u);
  const long pid = InfoValue(ReadAll(info), "pid");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(ProcState(pid), 0);
}

TEST_F(FfmpegRun, MissingEncoderRaisesTheStartErrorAndDeliversNothing) {
  recorder r;
  try {
    Ffmpeg_Run(dir_ / "no-such-ffmpeg", "-i \"x.mp4\"", Record, &r);
    ADD_FAILURE() << "no error raised";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
  }
  EXPECT_TRUE(r.chunks.empty());
}

TEST_F(FfmpegRun, IdleHandlerRunsWhileTheEncoderIsSilentAndItsStopEndsTheEncoder) {
  // A silent encoder (probing a slow network file, an encoder warming up) would print its text
  // only after a minute; the idle handler is called meanwhile, and the stop it returns once the
  // encoder has surely started (it wrote its pid) ends the run and the encoder with it.
  const std::string info = dir_ / "info";
  recorder r;
  int calls_after_start = 0;
  const ffmpeg_idle_handler idle = [&] {
    if (ReadAll(info).empty()) return true;
    return ++calls_after_start < 3;
  };
  EXPECT_FALSE(Ffmpeg_Run(kFake,
                          "--fake-start-delay-ms=60000 --fake-text=late --fake-info-file=" + info,
                          Record, &r, idle));
  EXPECT_EQ(calls_after_start, 3);
  EXPECT_TRUE(r.chunks.empty()) << "the encoder ran to its end instead of being stopped";
  const long pid = InfoValue(ReadAll(info), "pid");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(ProcState(pid), 0);
}

TEST_F(FfmpegRun, IdleHandlerKeepsRunningWhileTheEncoderTalksAndCanLetItFinish) {
  int idle_calls = 0;
  recorder r;
  const ffmpeg_idle_handler idle = [&] { return ++idle_calls > 0; };
  EXPECT_TRUE(Ffmpeg_Run(
      kFake, "--fake-text=" + std::string(40, 'x') + " --fake-chunk=1 --fake-delay-ms=10", Record,
      &r, idle));
  EXPECT_EQ(r.joined(), std::string(40, 'x'));
  EXPECT_GE(idle_calls, 2) << "a chatty encoder must not starve the idle handler";
}

TEST_F(FfmpegRun, ProbeUsesTheInstalledIdleHandler) {
  const std::string saved = encoder_path;
  encoder_path = kFake;
  // Silent for ten minutes: only the idle handler's stop ends the probe within the test's limit.
  scoped_env env({{"FAKE_FFMPEG_START_DELAY_MS", "600000"},
                  {"FAKE_FFMPEG_SCRIPT", kFixtures + "ffmpeg51/probe_mono_wav.txt"}});
  Ffmpeg_SetIdleHandler([] { return false; });
  media_info info;
  EXPECT_FALSE(Ffmpeg_Probe("a.wav", info));
  Ffmpeg_SetIdleHandler({});
  encoder_path = saved;
}

TEST_F(FfmpegRun, ParallelRunsEachSeeOnlyTheirOwnChunksAndHandlers) {
  // Four runs at once, each with its own text, chunk handler and idle handler (given, or
  // installed on its thread); a fifth thread's probe is stopped by its own handler alone. The
  // handler installed on this thread must never run for them.
  std::atomic<int> foreign_idle{0};
  Ffmpeg_SetIdleHandler([&] { return ++foreign_idle > 0; });
  const std::string saved = encoder_path;
  encoder_path = kFake;
  constexpr int kRuns = 4;
  struct run_state {
    recorder r;
    std::string text;
    std::thread::id thread;
    int idle_calls = 0;
    bool idle_on_other_thread = false;
    bool result = false;
  };
  std::vector<run_state> runs(kRuns);
  // The probe's encoder stays silent; the other runs are silent for their first 60 ms, so each
  // sees at least one idle call however fast the machine is.
  scoped_env env(
      std::vector<std::pair<std::string, std::string>>{{"FAKE_FFMPEG_START_DELAY_MS", "10000"}});
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
    runs[i].text = std::string(150, static_cast<char>('a' + i)) + std::to_string(i * 1111);
    threads.emplace_back([&st = runs[i], i] {
      st.thread = std::this_thread::get_id();
      const ffmpeg_idle_handler idle = [&st] {
        ++st.idle_calls;
        st.idle_on_other_thread =
            st.idle_on_other_thread || std::this_thread::get_id() != st.thread;
        return true;
      };
      const std::string args =
          "--fake-text=" + st.text + " --fake-chunk=7 --fake-delay-ms=3 --fake-start-delay-ms=60";
      if (i % 2 == 0) {
        st.result = Ffmpeg_Run(kFake, args, Record, &st.r, idle);
      } else {
        Ffmpeg_SetIdleHandler(idle);
        st.result = Ffmpeg_Run(kFake, args, Record, &st.r);
        Ffmpeg_SetIdleHandler({});
      }
    });
  }
  bool probe_result = true;
  bool probe_stopped = false;
  threads.emplace_back([&] {
    const auto start = clock_type::now();
    media_info info;
    probe_result = Ffmpeg_Probe("a.wav", info, nullptr, [start, &probe_stopped] {
      probe_stopped = clock_type::now() - start >= std::chrono::milliseconds(200);
      return !probe_stopped;
    });
  });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(probe_result);
  EXPECT_TRUE(probe_stopped);  // ended by its own handler, not by the encoder's end
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(runs[i].result);
    EXPECT_EQ(runs[i].r.joined(), runs[i].text);
    EXPECT_GE(runs[i].idle_calls, 1);
    EXPECT_FALSE(runs[i].idle_on_other_thread);
  }
  EXPECT_EQ(foreign_idle.load(), 0);
  Ffmpeg_SetIdleHandler({});
  encoder_path = saved;
}

TEST_F(FfmpegRun, ProbeHandsTheQuotedPathToTheEncoderAndReadsItsText) {
  const std::string saved = encoder_path;
  encoder_path = kFake;
  scoped_env env({{"FAKE_FFMPEG_SCRIPT", kFixtures + "ffmpeg51/probe_h264_aac_mp4.txt"},
                  {"FAKE_FFMPEG_CHUNK", "50"},
                  {"FAKE_FFMPEG_EXIT", "1"},
                  {"FAKE_FFMPEG_ARGS_FILE", dir_ / "args"}});
  const std::string path = "/videos/a \"b\" c\\";
  media_info info;
  EXPECT_TRUE(Ffmpeg_Probe(path, info));
  EXPECT_EQ(ReadAll(dir_ / "args"), "-i" + std::string(1, '\0') + path + std::string(1, '\0'));
  EXPECT_EQ(info.video.codec, "h264");
  EXPECT_EQ(info.video.width, 640);
  EXPECT_EQ(info.audio.channels, 2);
  encoder_path = saved;
}

TEST_F(FfmpegRun, ConversionProgressReachesTheCallback) {
  using calls_type = std::vector<std::pair<double, std::int64_t>>;
  const struct {
    const char* fixture;
    calls_type per_line;  // one call per progress line when every line is its own chunk
  } cases[] = {
      {"newer/convert_x264.txt", {{5.0, 512}, {10.0, 1024}, {11.96, 1181}}},
      {"ffmpeg51/convert_mpeg4.txt", {{0.04, 10}, {2.01, 782}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string script = kFixtures + c.fixture;
    const std::string text = ReadAll(script);
    calls_type calls;
    RecCB_ cb;
    cb.on_progress = [&](double s, std::int64_t kb) {
      calls.emplace_back(std::nearbyint(s * 100) / 100, kb);
      return true;
    };
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size() - 1);
      EXPECT_TRUE(Ffmpeg_ParseProgress(std::string_view(text).substr(start, end + 1 - start), cb));
      start = end + 1;
    }
    EXPECT_EQ(calls, c.per_line);
    EXPECT_EQ(cb.log, text);

    // Through the encoder the lines may arrive merged into fewer chunks; each chunk reports
    // its first progress line, so the calls are the per-line calls with some left out.
    calls.clear();
    cb.log.clear();
    EXPECT_TRUE(Ffmpeg_Run(
        kFake, "-y --fake-chunk=line --fake-delay-ms=20 --fake-script=" + Ffmpeg_QuotePath(script),
        Ffmpeg_ParseProgress, &cb));
    EXPECT_EQ(cb.log, text);
    ASSERT_FALSE(calls.empty());
    auto next = c.per_line.begin();
    for (const auto& call : calls) {
      next = std::find(next, c.per_line.end(), call);
      ASSERT_NE(next, c.per_line.end()) << call.first << " s, " << call.second << " kB";
      ++next;
    }
  }
}

TEST_F(FfmpegRun, ProgressCallbackStopEndsTheConversion) {
  std::string script;
  for (int i = 1; i <= 50; ++i)
    script += "frame=" + std::to_string(i) + " size=" + std::to_string(i) + "kB time=00:00:0" +
              std::to_string(i % 10) + ".50 bitrate=1.0kbits/s\r";
  WriteAll(dir_ / "script", script);
  RecCB_ cb;
  int calls = 0;
  cb.on_progress = [&](double, std::int64_t) { return ++calls < 2; };
  // Ten minutes after its text the encoder would end by itself: only the stop ends it sooner.
  EXPECT_FALSE(Ffmpeg_Run(kFake,
                          "-y --fake-chunk=line --fake-delay-ms=20 --fake-hold-ms=600000 "
                          "--fake-script=" +
                              Ffmpeg_QuotePath(dir_ / "script"),
                          Ffmpeg_ParseProgress, &cb));
  EXPECT_EQ(calls, 2);
}

TEST_F(FfmpegRun, EncoderIsFoundBesideTheProgramElseOnThePath) {
  const char* old_path = std::getenv("PATH");
  const std::string saved_path = old_path != nullptr ? old_path : "";
  const std::string saved = encoder_path;
  // A folder and a plain file called ffmpeg come first on the path but cannot be run.
  std::filesystem::create_directories(dir_ / "a/ffmpeg");
  std::filesystem::create_directories(dir_ / "b");
  std::filesystem::create_directories(dir_ / "c");
  WriteAll(dir_ / "b/ffmpeg", "");
  std::filesystem::copy_file(kFake, dir_ / "c/ffmpeg");
  setenv("PATH", (dir_ / "a:" + dir_ / "b:" + dir_ / "c").c_str(), 1);
  const std::string beside = Ffmpeg_DefaultPath();
  setenv("PATH", (dir_ / "a:" + dir_ / "b").c_str(), 1);
  const std::string nowhere = Ffmpeg_DefaultPath();
  setenv("PATH", saved_path.c_str(), 1);

  // The test program's own folder holds no ffmpeg, so the path decides.
  EXPECT_EQ(beside, dir_ / "c/ffmpeg");
  EXPECT_EQ(nowhere,
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "ffmpeg").string());

  const struct {
    std::string path;
    bool exists;
  } cases[] = {{dir_ / "c/ffmpeg", true},
               {dir_ / "b/ffmpeg", true},
               {dir_ / "a/ffmpeg", false},
               {dir_ / "missing", false},
               {"", false}};
  for (const auto& c : cases) {
    encoder_path = c.path;
    EXPECT_EQ(Ffmpeg_ExeExists(), c.exists) << c.path;
  }
  encoder_path = saved;
}

TEST_F(FfmpegRun, FakeEncoderAnswersLikeDebians51OrANewerEncoder) {
  const struct {
    const char* rules;
    std::string args;
    bool result;
    const char* printed;  // a text the answer holds
    bool vol_in_help;
    bool output;
  } cases[] = {
      {"debian51", "-hide_banner -h long", true, "-vol volume", true, false},
      {"newer", "-hide_banner -h long", true, "-acodec codec", false, false},
      {"newer", "-hide_banner -encoders", true, " libx264 ", false, false},
      {"newer", "-y  -i \"in.mkv\"   -c:a aac -vol 256 \"" + dir_ / "a.mp4" + "\"", false,
       "Unrecognized option 'vol'", false, false},
      {"newer", "-y  -i \"in.mkv\"   -c:a aac \"" + dir_ / "b.mp4" + "\"", true, "1024KiB", false,
       true},
      {"debian51", "-y  -i \"in.mkv\"   -c:a aac -vol 256 \"" + dir_ / "c.mp4" + "\"", true,
       "782kB", false, true},
      {"debian51", "-i \"in.mkv\"", true, "", false, false},  // no rule: silent, no output
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rules) + ": " + c.args);
    scoped_env env({{"FAKE_FFMPEG_RULES", kFixtures + "fake/" + c.rules + ".rules"}});
    recorder r;
    EXPECT_EQ(Ffmpeg_Run(kFake, c.args, Record, &r), c.result);
    const std::string text = r.joined();
    EXPECT_NE(text.find(c.printed), std::string::npos);
    if (c.args.find("-h long") != std::string::npos) {
      EXPECT_EQ(text.find("-vol ") != std::string::npos, c.vol_in_help);
    }
    const auto last = Cmd_SplitArgs(c.args).back();
    EXPECT_EQ(std::filesystem::exists(last), c.output) << last;
  }
}

TEST(FfmpegMissing, TheMessageNamesTheEncoderAndThisSystemsInstallCommand) {
  struct icase {
    std::vector<std::string> present;  // package managers on PATH
    std::string command;
  } cases[] = {
      {{"apt-get"}, "sudo apt install ffmpeg"},
      {{"dnf"}, "sudo dnf install ffmpeg"},
      {{"pacman", "zypper"}, "sudo zypper install ffmpeg"},  // the first known one wins
      {{}, ""},
  };
  for (const auto& c : cases) {
    const auto find = [&](const std::string& name) {
      return std::find(c.present.begin(), c.present.end(), name) != c.present.end()
                 ? "/usr/bin/" + name
                 : std::string();
    };
    EXPECT_EQ(Ffmpeg_InstallCommand(find), c.command);
    const std::string text = Ffmpeg_MissingText(c.command);
    EXPECT_NE(text.find("\"ffmpeg\" was not found"), std::string::npos) << text;
    EXPECT_NE(text.find(c.command.empty() ? "package manager" : "\r\n    " + c.command + "\r\n"),
              std::string::npos)
        << text;
  }
}
