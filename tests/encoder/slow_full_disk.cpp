// A full disk with the real encoder: several formats make it exit with status 0 after the
// write of the trailer failed, and such a conversion must still count as failed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "encoder/ffmpeg_caps.h"
#include "encoder/ffmpeg_job.h"

namespace {

namespace fs = std::filesystem;

// Output sink for Ffmpeg_Run that appends each chunk to the std::string behind data. It always
// returns true.
bool Collect(std::string_view chunk, void* data) {
  static_cast<std::string*>(data)->append(chunk);
  return true;
}

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    encoder_path = Ffmpeg_DefaultPath();
    Ffmpeg_SetInstalledCaps(std::nullopt);
    char templ[] = "/tmp/flenmark_full_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    fs::create_directory(dir_ / "full");
    // Mounting needs privileges, so without them the test is skipped rather than failed, and
    // mounted_ stays false so TearDown does not unmount. At 64k the mount is smaller than any
    // ten-second output, for example 192 kbps for 10 s is about 240 KB.
    if (mount("tmpfs", (dir_ / "full").c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                   << "); the full-disk test needs one";
    mounted_ = true;
    std::string log;
    // The input clip goes in dir_ itself, outside the small mount, so only the output side runs
    // out of room.
    ASSERT_TRUE(Ffmpeg_Run(encoder_path,
                           "-y -hide_banner -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                           "sine=sample_rate=44100 -t 10 -c:v libx264 -pix_fmt yuv420p -c:a aac "
                           "-ac 2 " +
                               Ffmpeg_QuotePath((dir_ / "in.mp4").string()),
                           Collect, &log))
        << log;
  }
  void TearDown() override {
    // MNT_DETACH unmounts lazily, so this succeeds even while something in the mount is still
    // open. Only after that does remove_all clear the directory.
    if (mounted_) umount2((dir_ / "full").c_str(), MNT_DETACH);
    fs::remove_all(dir_);
  }

  fs::path dir_;
  bool mounted_ = false;
};

TEST_F(FullDisk, AConversionThatCannotWriteItsOutputFails) {
  // Audio formats whose encoder exits with 0 on a full disk, and a video format.
  const struct {
    const char* container;
    const char* video;
    const char* audio;
  } cases[] = {
      {"mp3", "", "libmp3lame"},
      {"mp4", "", "libvo_aacenc"},
      {"flac", "", "flac"},
      {"asf", "", "wmav2"},
      {"ac3", "", "ac3_fixed"},
      {"wav", "", "pcm"},
      {"mp4", "libx264", "libvo_aacenc"},
  };
  // Every case writes to this one path inside the full mount. It is removed after each case so the
  // next case starts with the same free space.
  const fs::path out = dir_ / "full" / "_flmk_output.tmp";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.container) + " " + c.video + " " + c.audio);
    ffmpeg_handle job = Ffmpeg_Create();
    Ffmpeg_AddInput(job, (dir_ / "in.mp4").string());
    Ffmpeg_SetOutputFile(job, out.string());
    Ffmpeg_SetContainer(job, c.container);
    Ffmpeg_SetVideoCodec(job, c.video);
    Ffmpeg_SetWidth(job, 320);
    Ffmpeg_SetHeight(job, 240);
    Ffmpeg_SetVideoBitrate(job, 2000);
    Ffmpeg_SetAudioCodec(job, c.audio);
    Ffmpeg_SetSampleRate(job, 44100);
    Ffmpeg_SetChannels(job, 2);
    Ffmpeg_SetAudioBitrate(job, 192);
    std::string log;
    // The conversion must count as failed even when the encoder exits with status 0. The last
    // error must carry the system's ENOSPC text.
    EXPECT_FALSE(Ffmpeg_Convert(job, &log)) << log;
    EXPECT_NE(Ffmpeg_GetLastError(job).find("No space left on device"), std::string::npos)
        << Ffmpeg_GetLastError(job);
    Ffmpeg_Free(job);
    fs::remove(out);
  }
  // With room again the same folder takes a short conversion.
  ffmpeg_handle job = Ffmpeg_Create();
  Ffmpeg_AddInput(job, (dir_ / "in.mp4").string());
  Ffmpeg_SetOutputFile(job, out.string());
  Ffmpeg_SetContainer(job, "mp3");
  Ffmpeg_SetVideoCodec(job, "");
  Ffmpeg_SetAudioCodec(job, "libmp3lame");
  // At 32 kbps, one second is about 4 KB, which fits in the 64k mount once the failed outputs are
  // gone.
  Ffmpeg_SetAudioBitrate(job, 32);
  Ffmpeg_SetDuration(job, 1);
  EXPECT_TRUE(Ffmpeg_Convert(job)) << Ffmpeg_GetLastError(job);
  // A successful conversion must also leave the last error empty.
  EXPECT_EQ(Ffmpeg_GetLastError(job), "");
  Ffmpeg_Free(job);
}

}  // namespace
