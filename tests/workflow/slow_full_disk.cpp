// A batch into a folder on a full disk, with the real encoder: the file that does not fit is
// ERROR and leaves no temporary file, and the batch goes on with the next one.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "encoder/ffmpeg_caps.h"
#include "encoder/ffmpeg_tools.h"
#include "profiles/output_profile_list.h"
#include "workflow/app_settings.h"
#include "workflow/batch_driver.h"
#include "workflow_fakes.h"

namespace {

namespace fs = std::filesystem;

// Appends each chunk of encoder output to the std::string behind data and returns true for every
// chunk.
bool Collect(std::string_view chunk, void* data) {
  static_cast<std::string*>(data)->append(chunk);
  return true;
}

class FullDiskBatch : public ::testing::Test {
 protected:
  // Mounting needs privileges. When mount fails the test is skipped rather than failed, and
  // mounted_ stays false so TearDown does not unmount.
  void SetUp() override {
    encoder_path = Ffmpeg_DefaultPath();
    Ffmpeg_SetInstalledCaps(std::nullopt);
    char templ[] = "/tmp/flenmark_fullbatch_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    out_ = root_ / "out";
    fs::create_directory(out_);
    if (mount("tmpfs", out_.c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                   << "); the full-disk test needs one";
    mounted_ = true;
  }
  void TearDown() override {
    // A detaching unmount comes before remove_all, so the tree under root_ can be deleted even if
    // the mount is still busy.
    if (mounted_) umount2(out_.c_str(), MNT_DETACH);
    fs::remove_all(root_);
  }

  // Writes a stereo 44.1 kHz sine WAV of the given length into root_, outside the 64 kB mount. The
  // collected log is printed only when the encoder fails.
  std::string Clip(const std::string& name, int seconds) {
    const fs::path path = root_ / name;
    std::string log;
    EXPECT_TRUE(Ffmpeg_Run(encoder_path,
                           "-y -hide_banner -f lavfi -i sine=sample_rate=44100 -ac 2 -t " +
                               std::to_string(seconds) + " " + Ffmpeg_QuotePath(path.string()),
                           Collect, &log))
        << log;
    return path.string();
  }

  fs::path root_, out_;
  bool mounted_ = false;
};

TEST_F(FullDiskBatch, TheFileThatDoesNotFitIsErrorAndTheBatchGoesOn) {
  const std::string big = Clip("big.wav", 20);  // about 320 kB of MP3: never fits in 64 kB
  const std::string small = Clip("small.wav", 1);
  auto profiles = ProfileList_Create();
  app_settings settings;
  // The trailing slash is needed because the expected error reason names the folder as out_
  // followed by "/".
  settings.SetLastOutputFolder(out_.string() + "/");
  fake_view view;
  fake_msg_host messages;
  msg_dlg_host_guard guard{&messages};
  batch_driver driver(*profiles, settings, view);
  const int mp3 = ProfileList_FindBuiltin(*profiles, 15);
  ASSERT_GE(mp3, 0);
  driver.SetSelectedProfile(mp3);
  view.profile_index = mp3;
  // The big file comes first, so the batch hits the full disk before the small file and must carry
  // on to it.
  driver.AddFiles({big, small});
  driver.RunUntilIdle();
  ASSERT_EQ(driver.Files().Count(), 2);

  driver.Convert();
  driver.RunUntilIdle();

  EXPECT_EQ(driver.Files().Item(0).status, status_error);
  EXPECT_EQ(driver.Files().Item(0).output_path, "");
  // The output folder is named, not the temporary file the encoder was writing.
  EXPECT_EQ(driver.Files().Item(0).reason, "The disk of the output folder \"" + out_.string() +
                                               "/\" is full (no space left on device).");
  EXPECT_EQ(driver.Files().Item(1).status, status_done);
  EXPECT_EQ(driver.Files().Item(1).output_path, out_.string() + "/small.mp3");
  EXPECT_GT(driver.Files().Item(1).output_size, 0);
  std::vector<std::string> names;
  // The directory must hold small.mp3 alone: neither the failed output nor its temporary file may
  // remain.
  for (const auto& e : fs::directory_iterator(out_)) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"small.mp3"}) << "no temporary file stays behind";
  EXPECT_EQ(driver.ConvertedCount(), 1);
}

}  // namespace
