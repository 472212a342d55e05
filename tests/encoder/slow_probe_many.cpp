// Several files per start with the real encoder: every file gets exactly what its own probe
// gives, whatever sits next to it in the chunk.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "encoder/ffmpeg_tools.h"
#include "ffmpeg_tools_test_util.h"
#include "foundation/platform/process.h"
#include "probe_many_util.h"

using namespace ffmpeg_test;

namespace {

bool Collect(std::string_view chunk, void* data) {
  static_cast<std::string*>(data)->append(chunk);
  return true;
}

// The NUL-separated command line of a process.
std::string CmdLine(long pid) {
  return ReadAll("/proc/" + std::to_string(pid) + "/cmdline");
}

class RealProbeMany : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new temp_dir;
    ffmpeg_ = Process_FindOnPath("ffmpeg");
    ASSERT_FALSE(ffmpeg_.empty());
    const std::pair<const char*, const char*> make[] = {
        {"mono.wav", "-f lavfi -i sine=sample_rate=22050:duration=1.5 -ac 1"},
        {"clip.avi", "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -c:v mpeg4"},
        {"cover art.mp3",
         "-f lavfi -i sine=sample_rate=44100:duration=2 -f lavfi -i color=c=red:size=64x64:"
         "duration=1 -map 0:a -map 1:v -c:a libmp3lame -c:v mjpeg -frames:v 1 "
         "-disposition:v attached_pic"},
        {"surround.ac3",
         "-f lavfi -i sine=sample_rate=48000:duration=2 -af "
         "\"pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0\" -c:a ac3"},
        {"new\nline.wav", "-f lavfi -i sine=sample_rate=8000:duration=3"},
        {"it's \"quoted\".mp4",
         "-f lavfi -i testsrc2=size=320x180:rate=30:duration=1 -c:v libx264 -pix_fmt yuv420p"},
    };
    for (const auto& [name, args] : make) {
      std::string log;
      ASSERT_TRUE(Ffmpeg_Run(
          ffmpeg_, std::string("-y -v error ") + args + " " + Ffmpeg_QuotePath(*dir_ / name),
          Collect, &log))
          << name << ": " << log;
    }
    WriteAll(*dir_ / "text.wav", "This is a text file, not a sound.\n");
    WriteAll(*dir_ / "empty.mp4", "");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    saved_ = encoder_path;
    encoder_path = ffmpeg_;
  }
  void TearDown() override { encoder_path = saved_; }

  static std::string P(const char* name) { return *dir_ / name; }

  static inline temp_dir* dir_ = nullptr;
  static inline std::string ffmpeg_;
  std::string saved_;
};

}  // namespace

TEST_F(RealProbeMany, BadFilesInTheMiddleAndOddNamesGiveWhatASingleProbeGives) {
  const std::vector<std::string> paths = {
      P("mono.wav"),      P("text.wav"),     P("clip.avi"),
      P("cover art.mp3"), P("missing.wav"),  P("new\nline.wav"),
      P("empty.mp4"),     P("surround.ac3"), P("it's \"quoted\".mp4"),
      P("mono.wav"),      P("surround.ac3"), P("text.wav"),
  };
  std::vector<ffmpeg_probe_result> chunked;
  ASSERT_TRUE(Ffmpeg_ProbeMany(paths, chunked));
  for (std::size_t i = 0; i < paths.size(); ++i)
    ExpectSameResult(chunked[i], SingleProbe(paths[i]), paths[i]);
  EXPECT_TRUE(chunked[0].ok);
  EXPECT_FALSE(chunked[1].ok);
  EXPECT_NE(chunked[1].error.find("Invalid data"), std::string::npos) << chunked[1].error;
  EXPECT_NE(chunked[4].error.find("No such file"), std::string::npos) << chunked[4].error;
  EXPECT_EQ(chunked[2].info.video.width, 160);
  EXPECT_EQ(chunked[3].info.audio.codec, "mp3");
  EXPECT_FALSE(chunked[3].info.video.present);  // cover art is no video
  EXPECT_EQ(chunked[7].info.audio.channels, 6);
  EXPECT_DOUBLE_EQ(chunked[5].info.audio.duration, 3);
  EXPECT_EQ(chunked[8].info.video.width, 320);

  // Small chunks cut the same files differently and change nothing.
  std::vector<ffmpeg_probe_result> small;
  ASSERT_TRUE(Ffmpeg_ProbeMany(paths, small, {}, {.max_inputs = 3}));
  for (std::size_t i = 0; i < paths.size(); ++i) ExpectSameResult(small[i], chunked[i], paths[i]);
}

TEST_F(RealProbeMany, AKilledRunIsDoneAgainFileByFile) {
  // The encoder waits on the pipe until someone writes to it: the run with several inputs is
  // killed there, and the single probe of the pipe is given a few bytes that are no media.
  const std::string fifo = P("pipe.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int killed = 0;
  std::set<long> fed;  // each reader of the pipe gets the bytes once
  const ffmpeg_idle_handler idle = [&] {
    for (const long pid : ChildrenOfSelf()) {
      const std::string cmd = CmdLine(pid);
      if (cmd.find("-hide_banner") != std::string::npos) {
        kill(static_cast<pid_t>(pid), SIGKILL);
        ++killed;
      } else if (cmd.find(fifo) != std::string::npos && !fed.contains(pid)) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // only once it reads
        if (fd >= 0) {
          (void)!write(fd, "garbage", 7);
          close(fd);
          fed.insert(pid);
        }
      }
    }
    return true;
  };
  const std::vector<std::string> paths = {P("mono.wav"), P("clip.avi"), fifo, P("surround.ac3")};
  std::vector<ffmpeg_probe_result> chunked;
  ASSERT_TRUE(Ffmpeg_ProbeMany(paths, chunked, idle));
  EXPECT_GE(killed, 1);
  for (std::size_t i = 0; i < paths.size(); ++i)
    ExpectSameResult(chunked[i], SingleProbe(paths[i], idle), paths[i]);
  EXPECT_TRUE(chunked[0].ok);
  EXPECT_FALSE(chunked[2].ok);
  EXPECT_TRUE(chunked[3].ok);
  unlink(fifo.c_str());
}
