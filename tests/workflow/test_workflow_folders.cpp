/*
 * Tests folder expansion: natural ordering of names, the media-name check, and
 * Paths_ExpandFolders, which turns a mix of folder and file paths into a list of media files. It
 * also reports folders that hold no media or cannot be read, and it stops when the stop callback
 * says so. Each fixture test gets a fresh mkdtemp root. Make writes one-byte files there, and
 * Relative strips the root so expectations read as short paths. TearDown gives the owner full
 * rights on everything first, so that a folder a test locked can still be removed.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "workflow/input_folders.h"

namespace fs = std::filesystem;

namespace {

class InputFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/flenmark_foldersXXXXXX";
    // mkdtemp fills in the XXXXXX in place, so the template must be a writable array.
    root_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::error_code ec;
    // Errors are collected in ec and ignored, so a half-made tree still gets cleaned up.
    for (auto& p : fs::recursive_directory_iterator(root_, ec))
      fs::permissions(p.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_);
  }
  // Creates the files (and their folders) under the root.
  void Make(const std::vector<std::string>& names) {
    for (const auto& n : names) {
      // The parent folders must exist before the stream can create the file.
      fs::create_directories(fs::path(root_ + "/" + n).parent_path());
      std::ofstream(root_ + "/" + n) << "x";
    }
  }
  std::vector<std::string> Relative(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths)
      out.push_back(p.rfind(root_ + "/", 0) == 0 ? p.substr(root_.size() + 1) : p);
    return out;
  }
  std::string root_;
};

}  // namespace

TEST(NaturalOrder, DigitRunsByValueLettersWithoutCase) {
  // The last two names carry digit runs of 20 and 21 digits, beyond any 64-bit integer, yet they
  // are still expected in order of value.
  std::vector<std::string> names = {"a10.mp3",
                                    "A2.mp3",
                                    "a1.mp3",
                                    "b.mp3",
                                    "a02.mp3",
                                    "a2.mp3",
                                    "a1b.mp3",
                                    "track 9.wav",
                                    "Track 10.wav",
                                    "x99999999999999999999.mp3",
                                    "x100000000000000000000.mp3"};
  std::sort(names.begin(), names.end(), Name_NaturalLess);
  const std::vector<std::string> expected = {"a1.mp3",
                                             "a1b.mp3",
                                             "A2.mp3",
                                             "a02.mp3",
                                             "a2.mp3",
                                             "a10.mp3",
                                             "b.mp3",
                                             "track 9.wav",
                                             "Track 10.wav",
                                             "x99999999999999999999.mp3",
                                             "x100000000000000000000.mp3"};
  EXPECT_EQ(names, expected);
  // A strict weak order: nothing is before itself, and equal-looking names still have one order.
  for (const auto& n : names) EXPECT_FALSE(Name_NaturalLess(n, n)) << n;
  // "a2" and "a02" have equal numeric value, yet exactly one of them must come first.
  EXPECT_NE(Name_NaturalLess("a2", "a02"), Name_NaturalLess("a02", "a2"));
}

TEST(NaturalOrder, MediaNames) {
  struct {
    const char* name;
    bool media;
  } cases[] = {
      {"song.MP3", true},
      {"clip.mkv", true},
      {"voice.opus", true},
      {"notes.txt", false},
      {"cover.jpg", false},
      {"noextension", false},
      {"trailing.", false},
      {".hidden.mp3", false},
      {"_flmk_output.tmp", false},
      {"_flmk_output_2.tmp", false},
      {"_flmk_output_12.mp3", true},
      {"my_flmk_output.tmp", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Folder_IsMediaName(c.name), c.media) << c.name;
}

TEST_F(InputFolders, FolderByFolderInNaturalOrderSkippingHiddenAndTemporaryFiles) {
  // Expected: a folder's own files come first in natural order, then its subfolders in natural
  // order (CD2 before CD10), recursively. Hidden files and folders (.git) are left out, and cd3,
  // which holds no media, gives no problem report. The trailing slash on "Album/" changes nothing.
  Make({"Album/track10.mp3", "Album/track2.mp3", "Album/Track1.FLAC", "Album/cover.jpg",
        "Album/.hidden.mp3", "Album/_flmk_output.tmp", "Album/_flmk_output_3.tmp",
        "Album/CD10/b.wav", "Album/CD2/a.wav", "Album/CD2/Deeper/z.ogg", "Album/.git/x.mp3",
        "Album/cd3/ignored.txt", "Other/one.mp4"});
  std::vector<std::string> problems;
  const auto out = Relative(Paths_ExpandFolders(
      {root_ + "/Album/", root_ + "/loose.wav", root_ + "/Other"}, {}, &problems));
  const std::vector<std::string> expected = {
      "Album/Track1.FLAC", "Album/track2.mp3",       "Album/track10.mp3",
      "Album/CD2/a.wav",   "Album/CD2/Deeper/z.ogg", "Album/CD10/b.wav",
      "loose.wav",  // no folder (not even existing): kept as given, for the probe to report
      "Other/one.mp4"};
  EXPECT_EQ(out, expected);
  EXPECT_TRUE(problems.empty());
}

TEST_F(InputFolders, FoldersWithoutMediaAndUnreadableFoldersAreReported) {
  Make({"Empty/readme.txt", "Locked/a.mp3", "Good/a.mp3"});
  fs::create_directories(root_ + "/Bare");
  chmod((root_ + "/Locked").c_str(), 0);
  // When running as root, access still succeeds, so the locked-folder problem is expected only
  // when the folder really cannot be read.
  const bool can_read_anyway = access((root_ + "/Locked").c_str(), R_OK) == 0;  // root
  std::vector<std::string> problems;
  const auto out = Relative(Paths_ExpandFolders(
      {root_ + "/Empty", root_ + "/Bare", root_ + "/Locked", root_ + "/Good"}, {}, &problems));
  // Problems name the folder with a trailing slash and keep the order in which the paths were
  // given.
  std::vector<std::string> expected_problems = {root_ + "/Empty/ (no media files in this folder)",
                                                root_ + "/Bare/ (no media files in this folder)"};
  if (!can_read_anyway)
    expected_problems.push_back(root_ + "/Locked/ (this folder cannot be read)");
  EXPECT_EQ(problems, expected_problems);
  // The problem folders do not stop the later folder from being expanded.
  EXPECT_EQ(out.back(), "Good/a.mp3");
}

TEST_F(InputFolders, LinkLoopIsWalkedOnceAndStopEndsTheWalk) {
  Make({"Lib/a.mp3", "Lib/Sub/b.mp3"});
  // A link from Sub back up to Lib forms a loop; the walk still lists each file once.
  fs::create_directory_symlink(root_ + "/Lib", root_ + "/Lib/Sub/back");
  const auto out = Relative(Paths_ExpandFolders({root_ + "/Lib"}));
  EXPECT_EQ(out, (std::vector<std::string>{"Lib/a.mp3", "Lib/Sub/b.mp3"}));

  fs::remove(root_ + "/Lib/Sub/back");
  // 10,000 files: a stop asked for after a hundred entries ends the walk there, with no
  // problem reported for what was not walked.
  for (int i = 0; i < 10000; ++i) std::ofstream(root_ + "/Lib/Sub/n" + std::to_string(i) + ".wav");
  int asked = 0;
  std::vector<std::string> problems;
  const auto cut = Paths_ExpandFolders(
      {root_ + "/Lib", root_ + "/Lib"}, [&] { return ++asked <= 100; }, &problems);
  EXPECT_LE(cut.size(), 100u);
  EXPECT_LE(asked, 102);
  EXPECT_TRUE(problems.empty());

  const auto all = Paths_ExpandFolders({root_ + "/Lib/Sub"});
  // That is b.mp3 plus the 10,000 wav files. In natural order n0..n9 take places 1..10, so n10
  // lands at index 11 and n9999 comes last.
  ASSERT_EQ(all.size(), 10001u);
  EXPECT_EQ(fs::path(all[0]).filename(), "b.mp3");
  EXPECT_EQ(fs::path(all[1]).filename(), "n0.wav");
  EXPECT_EQ(fs::path(all[2]).filename(), "n1.wav");
  EXPECT_EQ(fs::path(all[3]).filename(), "n2.wav");
  EXPECT_EQ(fs::path(all[11]).filename(), "n10.wav");
  EXPECT_EQ(fs::path(all.back()).filename(), "n9999.wav");
}
