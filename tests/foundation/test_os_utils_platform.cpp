// The Linux services behind os_utils: what they would start (recorded, never run), the real
// launcher on harmless shell commands, and the freedesktop trash in temporary folders.
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "foundation/platform/os_platform.h"
#include "test_os_utils_support.h"

namespace {

// Records each call as a log line instead of starting anything, so the tests can compare exactly
// what the services would run; StartDetached answers start_result, RunAndWait pops queued answers
// from the front.
struct recording_launcher final : os_launcher {
  std::vector<std::string> log;   // "start <argv joined by |>@<folder>", "wait <argv>"
  std::vector<int> wait_results;  // answers of RunAndWait in turn; then 0
  bool start_result = true;
  // Joining with '|' keeps empty arguments visible: {"a b", ""} becomes "a b|", as the expected
  // "start prog|a b|@/w" shows.
  static std::string Join(const std::vector<std::string>& argv) {
    std::string s;
    for (const auto& a : argv) s += (s.empty() ? "" : "|") + a;
    return s;
  }
  bool StartDetached(const std::vector<std::string>& argv, const std::string& folder) override {
    log.push_back("start " + Join(argv) + "@" + folder);
    return start_result;
  }
  // The time limit is ignored; only the argument list is recorded.
  int RunAndWait(const std::vector<std::string>& argv, int) override {
    log.push_back("wait " + Join(argv));
    if (wait_results.empty()) return 0;
    const int r = wait_results.front();
    wait_results.erase(wait_results.begin());
    return r;
  }
};

// Expected call for ShowItem("/v/a b#.mp4"): the space becomes %20 and '#' becomes %23 in the file
// URI.
const std::string kGdbusItems =
    "wait gdbus|call|--session|--dest|org.freedesktop.FileManager1|--object-path|"
    "/org/freedesktop/FileManager1|--method|org.freedesktop.FileManager1.ShowItems|"
    "['file:///v/a%20b%23.mp4']|''";
const std::string kDbusSendItems =
    "wait dbus-send|--session|--print-reply|--reply-timeout=4000|"
    "--dest=org.freedesktop.FileManager1|/org/freedesktop/FileManager1|"
    "org.freedesktop.FileManager1.ShowItems|array:string:file:///v/a%20b%23.mp4|string:";

TEST(os_platform_services, FileManagerCallsAndFallbacks) {
  struct row {
    std::vector<int> wait_results;
    std::vector<std::string> log;
  };
  // Each row pairs the queued RunAndWait answers with the expected log: -1 from gdbus leads to a
  // dbus-send attempt, 1 goes straight to xdg-open on the parent folder "/v", and -1 then -2 runs
  // through all three.
  for (const row& r : {
           row{{0}, {kGdbusItems}},
           row{{-1, 0}, {kGdbusItems, kDbusSendItems}},    // no gdbus installed
           row{{1}, {kGdbusItems, "start xdg-open|/v@"}},  // no file manager answered
           row{{-1, -2}, {kGdbusItems, kDbusSendItems, "start xdg-open|/v@"}},
       }) {
    recording_launcher launcher;
    launcher.wait_results = r.wait_results;
    system_os_services services(launcher);
    services.ShowItem("/v/a b#.mp4");
    EXPECT_EQ(launcher.log, r.log);
  }
  recording_launcher launcher;
  launcher.wait_results = {1};
  system_os_services services(launcher);
  // The ShowFolders URI drops the trailing slash, while xdg-open still gets the path exactly as
  // given.
  services.ShowFolder("/v/out dir/");
  ASSERT_EQ(launcher.log.size(), 2u);
  EXPECT_NE(launcher.log[0].find("ShowFolders|['file:///v/out%20dir']"), std::string::npos);
  EXPECT_EQ(launcher.log[1], "start xdg-open|/v/out dir/@");
}

TEST(os_platform_services, OpenRunAndPowerOffArguments) {
  recording_launcher launcher;
  system_os_services services(launcher);
  // With no queued answers every RunAndWait returns 0, so PowerOff succeeds here.
  EXPECT_TRUE(services.OpenDocument("https://example.org/a?b=c"));
  // A leading '-' is expected to come out as "./-name.mp4", so the opener cannot read it as an
  // option.
  EXPECT_TRUE(services.OpenDocument("-name.mp4"));
  // An empty document is refused before anything is started: the log below has no entry for it.
  EXPECT_FALSE(services.OpenDocument(""));
  EXPECT_TRUE(services.RunProgram("prog", {"a b", ""}, "/w"));
  EXPECT_TRUE(services.PowerOff());
  EXPECT_EQ(launcher.log,
            (std::vector<std::string>{"start xdg-open|https://example.org/a?b=c@",
                                      "start xdg-open|./-name.mp4@", "start prog|a b|@/w",
                                      "wait systemctl|poweroff"}));
  launcher.start_result = false;
  EXPECT_FALSE(services.OpenDocument("/v/a.mp4"));
}

TEST(os_platform_services, FailuresToOpenShowOrPowerOffAreReported) {
  recording_launcher launcher;
  system_os_services services(launcher);
  launcher.start_result = false;
  // One answer is used by each call: ShowFolder's and ShowItem's D-Bus attempts fail, then their
  // xdg-open start fails too, and PowerOff's systemctl returns 1.
  launcher.wait_results = {1, 1, 1};  // no file manager, then systemctl refuses
  EXPECT_FALSE(services.ShowFolder("/v/out/"));
  EXPECT_FALSE(services.ShowItem("/v/a.mp4"));
  EXPECT_FALSE(services.PowerOff());
  launcher.start_result = true;
  launcher.wait_results = {1};
  EXPECT_TRUE(services.ShowFolder("/v/out/"));  // the opener's fallback worked
  // An empty folder is refused even though starting would succeed.
  EXPECT_FALSE(services.ShowFolder(""));
}

TEST(os_platform_services, FileUriEscapesEverythingButUnreservedBytes) {
  // Every byte of a multi-byte UTF-8 character is escaped on its own, as are '#', '%', ',' and
  // '\''.
  EXPECT_EQ(Platform_FileUri("/v/a b/\xC3\xBC#%,'.mp4"), "file:///v/a%20b/%C3%BC%23%25%2C%27.mp4");
  EXPECT_EQ(Platform_FileUri("/A-z_0.9~/"), "file:///A-z_0.9~/");
}

using os_launcher_real = os_temp_test;

// Waits up to two seconds for a detached program to leave its mark.
std::string WaitForFile(const std::string& path) {
  // 200 checks of 10 ms give the two seconds, followed by a short extra pause before reading.
  for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(os_launcher_real, StartsDetachedInTheFolderAndReportsFailures) {
  os_launcher& launcher = OsLauncher_System();
  // The mark is written under a temporary name and then moved, so "mark" only appears with its
  // full contents.
  EXPECT_TRUE(launcher.StartDetached({"sh", "-c", "pwd > mark.tmp && mv mark.tmp mark"}, dir_));
  EXPECT_EQ(WaitForFile(Path("mark")), std::filesystem::canonical(dir_).string() + "\n");
  EXPECT_FALSE(launcher.StartDetached({"flenmark-no-such-program"}, ""));
  EXPECT_FALSE(launcher.StartDetached({"sh", "-c", "true"}, Path("missing-folder")));
  EXPECT_FALSE(launcher.StartDetached({}, ""));
}

TEST(os_launcher_watch, AnOpenerThatFailsAtOnceIsReportedOneStillRunningIsNot) {
  os_launcher& launcher = OsLauncher_System();
  // A program that exits nonzero within the watch time is reported; with a watch time of 0 a
  // still-running program counts as started.
  EXPECT_FALSE(launcher.StartWatched({"sh", "-c", "exit 3"}, "", 20000));
  EXPECT_TRUE(launcher.StartWatched({"true"}, "", 20000));
  EXPECT_TRUE(launcher.StartWatched({"sleep", "2"}, "", 0));
  EXPECT_FALSE(launcher.StartWatched({"flenmark-no-such-program"}, "", 1000));
  EXPECT_FALSE(launcher.StartWatched({"true"}, "/flenmark-missing-folder", 1000));
}

TEST(os_launcher_wait, ExitStatusTimeoutAndMissingProgram) {
  os_launcher& launcher = OsLauncher_System();
  // The exit status is returned as is; -2 means the time limit was hit and -1 means the program
  // could not be started.
  EXPECT_EQ(launcher.RunAndWait({"sh", "-c", "echo chatter; exit 3"}, 5000), 3);
  EXPECT_EQ(launcher.RunAndWait({"true"}, 5000), 0);
  // A program that would run ten minutes is ended at the time limit.
  EXPECT_EQ(launcher.RunAndWait({"sleep", "600"}, 100), -2);
  EXPECT_EQ(launcher.RunAndWait({"flenmark-no-such-program"}, 1000), -1);
}

using os_trash = os_temp_test;

TEST_F(os_trash, MovesIntoHomeTrashWithInfo) {
  const std::string home = Path("data");
  Write("videos/a b.mp4", "1");
  ASSERT_TRUE(Platform_Trash(Path("videos/a b.mp4"), home));
  Write("videos/a b.mp4", "2");
  ASSERT_TRUE(Platform_Trash(Path("videos/a b.mp4"), home));
  Write("videos/sub/c.mp4", "3");
  ASSERT_TRUE(Platform_Trash(Path("videos/sub"), home));

  EXPECT_TRUE(Entries("videos").empty());
  // Trashing a second file with the same name gives it a ".2" suffix.
  EXPECT_EQ(Entries("data/Trash/files"), (std::vector<std::string>{"a b.mp4", "a b.mp4.2", "sub"}));
  EXPECT_EQ(Read(Path("data/Trash/files/a b.mp4.2")), "2");
  EXPECT_EQ(Read(Path("data/Trash/files/sub/c.mp4")), "3");
  const std::string info = Read(Path("data/Trash/info/a b.mp4.2.trashinfo"));
  const std::string escaped = Platform_FileUri(Path("videos/a b.mp4")).substr(7);
  EXPECT_EQ(info.substr(0, info.find("DeletionDate=")), "[Trash Info]\nPath=" + escaped + "\n");
  // 13 is the length of "DeletionDate=", 19 is the timestamp and 1 is the newline.
  EXPECT_EQ(info.size(), info.find("DeletionDate=") + 13 + 19 + 1);  // YYYY-MM-DDThh:mm:ss\n

  // A missing file fails and leaves no new info file behind, so three info files remain.
  EXPECT_FALSE(Platform_Trash(Path("videos/missing"), home));
  EXPECT_EQ(Entries("data/Trash/info").size(), 3u);
}

TEST_F(os_trash, OtherFileSystemUsesTrashAtItsTop) {
  const std::string mnt = Path("mnt");
  std::filesystem::create_directory(mnt);
  // Mounting needs privileges, so the test is skipped rather than failed without them.
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "no permission to mount a file system here";
  struct unmount_guard {
    std::string at;
    // A detached unmount succeeds even while something under the mount is still open.
    ~unmount_guard() { ::umount2(at.c_str(), MNT_DETACH); }
  } guard{mnt};
  Write("mnt/dir/clip.mp4", "x");
  ASSERT_TRUE(Platform_Trash(mnt + "/dir/clip.mp4", Path("data")));
  const std::string trash = mnt + "/.Trash-" + std::to_string(::getuid());
  EXPECT_EQ(Read(trash + "/files/clip.mp4"), "x");
  // On a separate file system the stored Path is relative to the top of the mount; 31 is the
  // length of the expected text.
  EXPECT_EQ(Read(trash + "/info/clip.mp4.trashinfo").substr(0, 31),
            "[Trash Info]\nPath=dir/clip.mp4\n");
}

}  // namespace
