#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/platform/file_ops.h"
#include "workflow/output_files.h"
#include "workflow_fakes.h"

namespace fs = std::filesystem;

namespace {

// The name that another program creates right after Flenmark checked it.
std::string appears_after_check;

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/flenmark_outXXXXXX";
    dir_ = mkdtemp(tmpl);
    dir_ += "/";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

}  // namespace

TEST_F(OutputFiles, UniqueNameSkipsFilesFoldersAndPlannedNames) {
  EXPECT_EQ(Output_UniqueName(dir_ + "clip.mp4"), dir_ + "clip.mp4");
  Write("clip.mp4", "a");
  fs::create_directory(dir_ + "clip_2.mp4");
  EXPECT_EQ(Output_UniqueName(dir_ + "clip.mp4"), dir_ + "clip_3.mp4");
  std::set<std::string> planned = {dir_ + "clip_3.mp4"};
  EXPECT_EQ(Output_UniqueName(dir_ + "clip.mp4", &planned), dir_ + "clip_4.mp4");
  // A name without an extension and a folder with a dot keep the number at the end.
  Write("noext", "a");
  EXPECT_EQ(Output_UniqueName(dir_ + "noext"), dir_ + "noext_2");
}

TEST_F(OutputFiles, MoveNeverReplacesAFile) {
  // The target appeared while the encoder was writing: the output takes the next number and
  // the other file keeps its bytes.
  Write("tmp", "new");
  Write("out.mp4", "theirs");
  Write("out_2.mp4", "theirs too");
  EXPECT_EQ(Output_MoveNoReplace(dir_ + "tmp", dir_ + "out.mp4"), dir_ + "out_3.mp4");
  EXPECT_EQ(Read("out.mp4"), "theirs");
  EXPECT_EQ(Read("out_2.mp4"), "theirs too");
  EXPECT_EQ(Read("out_3.mp4"), "new");
  EXPECT_FALSE(fs::exists(dir_ + "tmp"));

  // A free target is used as it is.
  Write("tmp", "x");
  EXPECT_EQ(Output_MoveNoReplace(dir_ + "tmp", dir_ + "free.mp4"), dir_ + "free.mp4");

  // A missing temporary file is a failure, not an empty success.
  EXPECT_EQ(Output_MoveNoReplace(dir_ + "gone", dir_ + "x.mp4"), "");
  EXPECT_FALSE(fs::exists(dir_ + "x.mp4"));
}

TEST_F(OutputFiles, TemporaryNamesAreClaimedOncePerConversion) {
  std::string a = Output_ReserveTemp(dir_ + "_flmk_output.tmp");
  std::string b = Output_ReserveTemp(dir_ + "_flmk_output.tmp");
  EXPECT_EQ(a, dir_ + "_flmk_output.tmp");
  EXPECT_EQ(b, dir_ + "_flmk_output_2.tmp");
  EXPECT_TRUE(fs::exists(a));
  EXPECT_TRUE(Output_Remove(a));
  EXPECT_TRUE(Output_Remove(a));  // already gone
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(Output_ReserveTemp(dir_ + "missing/_flmk_output.tmp"), "");
}

TEST_F(OutputFiles, NamesNearTheLengthLimitAreShortenedAtACharacterBoundary) {
  // An input name of 254 bytes (".wav" included) whose output takes ".webm" and a number: the
  // name part gives way, never the extension, and never in the middle of a character.
  const std::string e = "\xC3\xA9";  // é, two bytes
  std::string base;
  while (base.size() < 250) base += e;  // 250 bytes of é
  Write(base + ".wav", "input");
  const std::string first = Output_UniqueName(dir_ + base + ".webm");
  ASSERT_EQ(first.rfind(dir_, 0), 0u);
  const std::string name1 = first.substr(dir_.size());
  EXPECT_LE(name1.size(), 255u);
  EXPECT_EQ(name1, base.substr(0, 250) + ".webm");
  Write(name1, "first");

  const std::string second = Output_UniqueName(dir_ + base + ".webm");
  const std::string name2 = second.substr(dir_.size());
  // 255 - "_2.webm" leaves 248 bytes: 124 whole characters.
  EXPECT_EQ(name2, base.substr(0, 248) + "_2.webm");
  Write("tmp", "new");
  EXPECT_EQ(Output_MoveNoReplace(dir_ + "tmp", dir_ + base + ".webm"), second);
  EXPECT_EQ(Read(name2), "new");

  // An odd number of bytes left cuts one byte earlier, to a whole character.
  const std::string odd = "a" + base;  // 251 bytes
  const std::string third = Output_UniqueName(dir_ + odd + "_x.webm");
  const std::string name3 = third.substr(dir_.size());
  EXPECT_EQ(name3, odd.substr(0, 249) + ".webm");
  Write(name3, "fits");
  EXPECT_EQ(Read(name3), "fits");
}

TEST_F(OutputFiles, MoveRefusesAFileThatAppearsAfterTheCheck) {
  // The rename itself refuses an existing name and touches neither file.
  Write("tmp", "new");
  Write("theirs.mp4", "theirs");
  EXPECT_EQ(Platform_RenameNoReplace(dir_ + "tmp", dir_ + "theirs.mp4"), EEXIST);
  EXPECT_EQ(Read("theirs.mp4"), "theirs");
  EXPECT_EQ(Read("tmp"), "new");

  // out.mp4 is free when checked and taken a moment later: the move goes to the next number.
  Write("tmp", "new");
  file_calls_guard guard;
  appears_after_check = dir_ + "out.mp4";
  Platform_FileCalls().lstat = [](const char* path, struct stat* st) {
    if (path != appears_after_check) return ::lstat(path, st);
    std::ofstream(appears_after_check) << "theirs";
    appears_after_check.clear();
    errno = ENOENT;
    return -1;
  };
  EXPECT_EQ(Output_MoveNoReplace(dir_ + "tmp", dir_ + "out.mp4"), dir_ + "out_2.mp4");
  EXPECT_EQ(Read("out.mp4"), "theirs");
  EXPECT_EQ(Read("out_2.mp4"), "new");
  EXPECT_FALSE(fs::exists(dir_ + "tmp"));
}

TEST_F(OutputFiles, ClaimedTemporaryFilesAreLockedAndNumberedLikeReservedOnes) {
  temp_claim a = Output_ClaimTemp(dir_ + "_flmk_output.tmp");
  temp_claim b = Output_ClaimTemp(dir_ + "_flmk_output.tmp");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a.path(), dir_ + "_flmk_output.tmp");
  EXPECT_EQ(b.path(), dir_ + "_flmk_output_2.tmp");
  // Another open of the file cannot take the lock while the claim lives.
  const int fd = open(a.path().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
  // Moving the claim keeps the lock; releasing it frees the lock but leaves the file.
  temp_claim moved = std::move(a);
  EXPECT_FALSE(a.valid());
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
  moved.Release();
  EXPECT_TRUE(moved.path().empty());
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
  EXPECT_TRUE(fs::exists(dir_ + "_flmk_output.tmp"));
  // Asked to, the claim removes its file before it lets go.
  b.remove_on_release = true;
  b = temp_claim();
  EXPECT_FALSE(fs::exists(dir_ + "_flmk_output_2.tmp"));
  errno = 0;
  EXPECT_FALSE(Output_ClaimTemp(dir_ + "missing/_flmk_output.tmp"));
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(OutputFiles, OnlyTemporaryFilesWithoutALivingOwnerAreRemoved) {
  // A conversion of another process: a child holds its claim until told to end.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    temp_claim held = Output_ClaimTemp(dir_ + "_flmk_output.tmp");
    char c = held ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    (void)!read(go[0], &c, 1);  // killed while it waits
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  // This process's own running conversion.
  temp_claim mine = Output_ClaimTemp(dir_ + "_flmk_output.tmp");
  ASSERT_EQ(mine.path(), dir_ + "_flmk_output_2.tmp");
  // What a killed run leaves: its lock went with it.
  Write("_flmk_output_3.tmp", "half written");
  Write("_flmk_output_x7.tmp", "");
  // Not temporary outputs of this program, or not plain files: never touched.
  Write("_flmk_output.tmp.mp4", "a user's file");
  Write("flmk_output.tmp", "a user's file");
  Write("_flmk_output.TMP", "a user's file");
  fs::create_directory(dir_ + "_flmk_output_9.tmp");
  Write("target", "linked");
  fs::create_symlink(dir_ + "target", dir_ + "_flmk_output_8.tmp");

  std::vector<std::string> removed = Output_RemoveOrphanTemps(dir_);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed,
            (std::vector<std::string>{dir_ + "_flmk_output_3.tmp", dir_ + "_flmk_output_x7.tmp"}));
  for (const char* stays : {"_flmk_output.tmp", "_flmk_output_2.tmp", "_flmk_output.tmp.mp4",
                            "flmk_output.tmp", "_flmk_output.TMP", "_flmk_output_9.tmp", "target"})
    EXPECT_TRUE(fs::exists(dir_ + stays)) << stays;
  EXPECT_TRUE(fs::is_symlink(dir_ + "_flmk_output_8.tmp"));

  // The other process is killed: its file is an orphan now, found without a trailing slash too.
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(Output_RemoveOrphanTemps(dir_.substr(0, dir_.size() - 1)),
            std::vector<std::string>{dir_ + "_flmk_output.tmp"});
  EXPECT_TRUE(fs::exists(mine.path()));
  EXPECT_TRUE(Output_RemoveOrphanTemps(dir_ + "missing").empty());
  close(ready[0]);
  close(ready[1]);
  close(go[0]);
  close(go[1]);
}
