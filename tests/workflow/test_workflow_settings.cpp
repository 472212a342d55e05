#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/os_utils.h"
#include "foundation/platform/file_ops.h"
#include "profiles/output_profile_list.h"
#include "workflow/app_settings.h"
#include "workflow_fakes.h"

namespace fs = std::filesystem;

namespace {

// The file calls of a save, in order: "write", "fsync data" (the descriptor written to),
// "fsync other", "rename <target>".
std::vector<std::string> save_calls;
int data_fd = -1;
platform_file_calls real_calls;

class WorkflowSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/flenmark_setXXXXXX";
    root_ = mkdtemp(tmpl);
    root_ += "/";
    fs::create_directories(root_ + "X/App/Flenmark");
    fs::create_directories(root_ + "home/Documents");
    fs::create_directories(root_ + "out");
    setenv("HOME", (root_ + "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "cfg").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    profiles_ = ProfileList_Create();
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  settings_location Where() { return Settings_Locate(root_ + "X/App/Flenmark"); }

  std::string root_;
  std::unique_ptr<profile_list> profiles_;
  fake_msg_host messages_;
  msg_dlg_host_guard guard_{&messages_};
};

}  // namespace

TEST_F(WorkflowSettings, DataFolderBesideTheProgramFolder) {
  settings_location without = Where();
  EXPECT_EQ(without.program_folder, root_ + "X/App/Flenmark/");
  EXPECT_EQ(without.data_folder, root_ + "X/App/Flenmark/");
  EXPECT_EQ(without.user_folder, root_ + "cfg/Flenmark/");
  fs::create_directories(root_ + "X/Data");
  settings_location with = Where();
  EXPECT_EQ(with.data_folder, root_ + "X/Data/");
  EXPECT_EQ(with.SettingsFile(), root_ + "X/Data/config.xml");
  EXPECT_EQ(with.FallbackFile(), root_ + "cfg/Flenmark/config.xml");
}

TEST_F(WorkflowSettings, DefaultsRoundTripAndUnknownKeys) {
  fs::create_directories(root_ + "X/Data");
  // A key and a section the program does not know survive a load and a save; the header is
  // recognised whatever its letter case.
  Write(
      root_ + "X/Data/config.xml",
      "<!-- FLENMARK: configuration file -->\r\n"
      "<Config>\r\n  <Settings>\r\n"
      "    <LastOutputFolder type=\"str\">" +
          root_ +
          "out/</LastOutputFolder>\r\n"
          "    <LastProfileId type=\"int\">2</LastProfileId>\r\n"
          "    <PlaySound type=\"bool\">0</PlaySound>\r\n"
          "    <FutureKey type=\"str\">keep me</FutureKey>\r\n"
          "  </Settings>\r\n  <Other>\r\n    <A type=\"int\">7</A>\r\n  </Other>\r\n</Config>\r\n");
  app_settings s;
  s.Load(Where(), *profiles_);
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(s.LastOutputFolder(), root_ + "out/");
  EXPECT_EQ(s.LastProfileId(), 2);
  EXPECT_FALSE(s.PlaySound());
  EXPECT_TRUE(s.AutoExplore());
  EXPECT_TRUE(s.WarnMergeParams());
  EXPECT_EQ(s.LastProfileDesc(), "");
  // The input folder had no value: the documents folder.
  EXPECT_EQ(s.LastInputFolder(), root_ + "home/Documents/");

  s.SetAutoExplore(false);
  EXPECT_EQ(s.Save(Where(), *profiles_), root_ + "X/Data/config.xml");
  const std::string text = Read(root_ + "X/Data/config.xml");
  EXPECT_EQ(text.rfind("<!-- Flenmark: Configuration File -->\r\n", 0), 0u);
  EXPECT_NE(text.find("keep me"), std::string::npos);
  EXPECT_NE(text.find("<A type=\"int\">7</A>"), std::string::npos);
  EXPECT_NE(text.find("<CreatedBy type=\"str\"> Flenmark 2015</CreatedBy>"), std::string::npos);

  app_settings again;
  again.Load(Where(), *profiles_);
  EXPECT_FALSE(again.AutoExplore());
  EXPECT_FALSE(again.PlaySound());
  EXPECT_EQ(again.LastProfileId(), 2);
}

TEST_F(WorkflowSettings, DamagedFileIsKeptAsideAndNeverWrittenOver) {
  fs::create_directories(root_ + "X/Data");
  const std::string file = root_ + "X/Data/config.xml";
  const std::string head = std::string(settings_header) + "\r\n";
  const std::string custom =
      "<CustomProfiles><Count type=\"int\">1</Count><Profile0><Id type=\"int\">15</Id>"
      "<Desc type=\"str\">Mine</Desc></Profile0></CustomProfiles>";
  // What was read before the damage is used; a file that is no settings file gives defaults.
  const char* const before = "settings read before the damage are in use";
  const char* const defaults = "default settings are in use";
  struct damage {
    const char* what;
    std::string text;
    bool play_sound;  // as loaded
    const char* in_use;
  };
  const std::vector<damage> cases = {
      {"a stray < in a setting after the custom formats",
       head + "<Config>" + custom +
           "<Settings><LastInputFolder type=\"str\">/a<b</LastInputFolder>"
           "<PlaySound type=\"bool\">0</PlaySound></Settings></Config>\r\n",
       true, before},
      {"an escape beyond 255",
       head +
           "<Config><Settings><LastProfileDesc type=\"str\">&#300;</LastProfileDesc>"
           "<PlaySound type=\"bool\">0</PlaySound></Settings>" +
           custom + "</Config>\r\n",
       false, before},  // a bad value is dropped and reading goes on
      {"cut off in the middle", head + "<Config><Settings><PlaySound type=\"bool\">0</Play", false,
       before},
      {"no header", "<Config><Settings><PlaySound type=\"bool\">0</PlaySound></Settings></Config>",
       true, defaults},
      {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0garbage", 17), true, defaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(root_ + "X/Data")) fs::remove(e.path());
    Write(file, c.text);
    auto profiles = ProfileList_Create();
    const int builtin = ProfileList_Count(*profiles);
    app_settings s;
    s.Load(Where(), *profiles);
    EXPECT_EQ(s.PlaySound(), c.play_sound);
    EXPECT_EQ(ProfileList_Count(*profiles), builtin);
    // The file was moved aside, byte for byte, under a name that says why and when.
    const std::string aside = s.KeptAside();
    EXPECT_EQ(aside.rfind(file + ".unreadable-", 0), 0u) << aside;
    const std::string stamp = aside.substr(file.size() + 12);
    EXPECT_EQ(stamp.size(), 15u) << aside;
    EXPECT_EQ(stamp.find_first_not_of("0123456789-"), std::string::npos) << aside;
    EXPECT_EQ(Read(aside), c.text);
    EXPECT_FALSE(fs::exists(file));
    // The message names the damaged file and where it is kept, and says what is in use.
    EXPECT_NE(s.LoadProblem().find("\"" + file + "\""), std::string::npos) << s.LoadProblem();
    EXPECT_NE(s.LoadProblem().find("\"" + aside + "\""), std::string::npos) << s.LoadProblem();
    EXPECT_NE(s.LoadProblem().find(c.in_use), std::string::npos) << s.LoadProblem();
    // Saving writes a new file; the kept one stays as it was.
    EXPECT_EQ(s.Save(Where(), *profiles), file);
    EXPECT_EQ(Read(file).rfind("<!-- Flenmark", 0), 0u);
    EXPECT_EQ(Read(aside), c.text);
    // The next start reads the new file without a word.
    app_settings again;
    again.Load(Where(), *profiles);
    EXPECT_TRUE(again.LoadProblem().empty()) << again.LoadProblem();
  }
  // The window tells the user; loading itself shows nothing.
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(WorkflowSettings, DamagedFileThatCannotBeMovedIsLeftAsItIs) {
  fs::create_directories(root_ + "X/Data");
  const std::string file = root_ + "X/Data/config.xml";
  const std::string damaged =
      std::string(settings_header) + "\r\n<Config><Settings><PlaySound type=\"bool\">0<</Settings>";
  Write(file, damaged);
  file_calls_guard restore;
  // Every rename fails as in a folder that may not be written.
  Platform_FileCalls().rename = [](const char*, const char*, unsigned) {
    errno = EACCES;
    return -1;
  };
  app_settings s;
  s.Load(Where(), *profiles_);
  Platform_FileCalls() = restore.saved;
  EXPECT_TRUE(s.KeptAside().empty());
  EXPECT_NE(s.LoadProblem().find("is not written over"), std::string::npos) << s.LoadProblem();
  // The settings go to the user folder; the damaged file keeps its bytes.
  EXPECT_EQ(s.Save(Where(), *profiles_), root_ + "cfg/Flenmark/config.xml");
  EXPECT_EQ(Read(file), damaged);
}

TEST_F(WorkflowSettings, ReadOnlyLoadMovesNothingAndKeepsWhatWasRead) {
  // flenmark-cli reads a damaged file as far as it goes and leaves it to the window.
  const std::string file = root_ + "X/App/Flenmark/config.xml";
  const std::string damaged = std::string(settings_header) +
                              "\r\n<Config><Settings><PlaySound type=\"bool\">0</PlaySound>"
                              "<AutoExplore type=\"bool\">0<</Settings></Config>";
  Write(file, damaged);
  app_settings s;
  s.read_only = true;
  s.Load(Where(), *profiles_);
  EXPECT_FALSE(s.PlaySound());
  EXPECT_TRUE(s.KeptAside().empty());
  EXPECT_NE(s.LoadProblem().find("\"" + file + "\""), std::string::npos);
  EXPECT_EQ(Read(file), damaged);
}

TEST_F(WorkflowSettings, WrittenFoldersAreRememberedMostRecentFirstAndBounded) {
  app_settings s;
  s.Load(Where(), *profiles_);
  EXPECT_TRUE(s.WrittenFolders().empty());
  for (int i = 0; i < 20; ++i) s.NoteWrittenFolder(root_ + "f" + std::to_string(i));
  s.NoteWrittenFolder(root_ + "f5/");  // again: to the front, not twice
  s.NoteWrittenFolder("/a\nb/");       // cannot be kept one a line: not remembered
  s.NoteWrittenFolder(root_ + "caf\xC3\xA9 & <x>/");
  s.Save(Where(), *profiles_);
  app_settings again;
  again.Load(Where(), *profiles_);
  const std::vector<std::string> folders = again.WrittenFolders();
  ASSERT_EQ(folders.size(), app_settings::max_written_folders);
  EXPECT_EQ(folders[0], root_ + "caf\xC3\xA9 & <x>/");
  EXPECT_EQ(folders[1], root_ + "f5/");
  EXPECT_EQ(folders[2], root_ + "f19/");
  EXPECT_EQ(std::count(folders.begin(), folders.end(), root_ + "f5/"), 1);
  EXPECT_EQ(folders.back(), root_ + "f6/");
}

TEST_F(WorkflowSettings, UnreadableFileIsReportedAndDefaultsTakeOver) {
  fs::create_directories(root_ + "X/Data");
  const std::string file = root_ + "X/Data/config.xml";
  Write(file, std::string(settings_header) +
                  "\r\n<Config><Settings><PlaySound type=\"bool\">0</PlaySound></Settings>"
                  "</Config>\r\n");
  // The file exists but may not be read: without any permission, read by an unprivileged
  // user (the folders stay passable).
  chmod(file.c_str(), 0);
  chmod(root_.c_str(), 0755);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    app_settings s;
    s.Load(Where(), *profiles_);
    // The folder may not be written by this user either: the file stays and is not written
    // over.
    const bool told =
        s.LoadProblem().find("\"" + file + "\" cannot be read") != std::string::npos &&
        s.KeptAside().empty();
    _exit(!told ? 1 : (s.PlaySound() && s.LastProfileId() == 255 ? 0 : 2));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no message, 2: not the defaults, 3: no user switch";
}

TEST_F(WorkflowSettings, SettingsWrittenToTheUserFolderComeBack) {
  // The program folder cannot take the file (its data folder is a plain file here, so this
  // holds for root as well): the settings go to the user folder...
  settings_location where = Where();
  Write(root_ + "blocked", "x");
  where.data_folder = root_ + "blocked/";
  app_settings s;
  s.Load(where, *profiles_);
  s.SetLastOutputFolder(root_ + "out/");
  s.SetPlaySound(false);
  EXPECT_EQ(s.Save(where, *profiles_), where.FallbackFile());
  // ...and are read from there at the next start.
  app_settings next;
  next.Load(where, *profiles_);
  EXPECT_EQ(next.LastOutputFolder(), root_ + "out/");
  EXPECT_FALSE(next.PlaySound());
  // A file in the data folder still wins.
  fs::remove(root_ + "blocked");
  fs::create_directories(root_ + "blocked");
  Write(where.SettingsFile(), std::string(settings_header) + "\r\n<Config>\r\n</Config>\r\n");
  app_settings third;
  third.Load(where, *profiles_);
  EXPECT_TRUE(third.PlaySound());
  // An older data-folder file that could not be replaced does not hide the newer save.
  fs::last_write_time(where.SettingsFile(),
                      fs::last_write_time(where.FallbackFile()) - std::chrono::hours(1));
  app_settings fourth;
  fourth.Load(where, *profiles_);
  EXPECT_FALSE(fourth.PlaySound());
  EXPECT_EQ(fourth.LastOutputFolder(), root_ + "out/");
}

TEST_F(WorkflowSettings, InstalledProgramKeepsItsSettingsInTheUserFolder) {
  // `make install` puts the program into PREFIX/bin, among other programs and without a Data
  // folder: the settings live in the user's configuration folder and come back from there.
  const std::string bin = root_ + "prefix/bin";
  fs::create_directories(bin);
  const settings_location where = Settings_Locate(bin, bin + "/");
  EXPECT_EQ(where.program_folder, bin + "/");
  EXPECT_EQ(where.data_folder, root_ + "cfg/Flenmark/");
  app_settings s;
  s.Load(where, *profiles_);
  s.SetPlaySound(false);
  EXPECT_EQ(s.Save(where, *profiles_), root_ + "cfg/Flenmark/config.xml");
  EXPECT_FALSE(fs::exists(bin + "/config.xml"));
  app_settings next;
  next.Load(Settings_Locate(bin, bin), *profiles_);
  EXPECT_FALSE(next.PlaySound());
  EXPECT_TRUE(messages_.shown.empty());

  // The same program in a folder of its own that it may write (a build, a portable copy)
  // keeps its settings beside itself, and a Data folder two levels up wins over everything.
  EXPECT_EQ(Settings_Locate(bin, root_ + "elsewhere/bin/").data_folder, bin + "/");
  fs::create_directories(root_ + "Data");
  EXPECT_EQ(Settings_Locate(bin, bin).data_folder, root_ + "Data/");

  // The install folder is known to the program.
  const std::string installed = Settings_InstalledFolder();
  EXPECT_EQ(installed.front(), '/');
  EXPECT_EQ(installed.back(), '/');
}

TEST_F(WorkflowSettings, ProgramFolderThatMayNotBeWrittenUsesTheUserFolder) {
  // A program folder the user may not write, checked by an unprivileged user (root may write
  // anywhere).
  const std::string bin = root_ + "opt/flenmark";
  fs::create_directories(bin);
  chmod(bin.c_str(), 0555);
  chmod(root_.c_str(), 0755);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    const settings_location where = Settings_Locate(bin, "");
    _exit(where.data_folder == root_ + "cfg/Flenmark/" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not the user folder, 3: no user switch";
  // Writable for this process (root, or the owner): beside the program.
  chmod(bin.c_str(), 0755);
  EXPECT_EQ(Settings_Locate(bin, "").data_folder, bin + "/");
}

TEST_F(WorkflowSettings, StartProfileAndCommandLine) {
  const profile_list& list = *profiles_;
  EXPECT_EQ(SelectStartProfile(list, 255, ""), ProfileList_FindCategory(list, 1, 0));
  EXPECT_EQ(SelectStartProfile(list, 42, "anything"), ProfileList_FindBuiltin(list, 42));
  EXPECT_EQ(SelectStartProfile(list, -1, ""), 0);
  profile_list empty;
  EXPECT_EQ(SelectStartProfile(empty, 0, ""), -1);

  const char* argv[] = {"flenmark", "/log", "movie.avi", "/lang=de", "/tmp/a b.mkv"};
  Param_Init(5, argv);
  EXPECT_EQ(CommandLine_Files(), (std::vector<std::string>{"movie.avi", "/tmp/a b.mkv"}));
}

TEST(WorkflowLinks, AddressCarriesTheLinkId) {
  const std::string a = OpenLink_Address("home_page");
  EXPECT_EQ(a, std::string(FLENMARK_LINK_ENDPOINT) + "?app=clipfold&ver=2015&url_id=home_page");
}

TEST_F(WorkflowSettings, SaveKeepsPermissionsAndFlushesBeforeTheRename) {
  settings_location where = Where();
  app_settings s;
  s.Load(where, *profiles_);
  ASSERT_EQ(s.Save(where, *profiles_), where.SettingsFile());
  // The file may name private folders: its owner made it private.
  ASSERT_EQ(::chmod(where.SettingsFile().c_str(), 0600), 0);
  const mode_t old_mask = ::umask(022);  // a new file alone would be readable by all

  file_calls_guard guard;
  save_calls.clear();
  data_fd = -1;
  platform_file_calls& calls = Platform_FileCalls();
  real_calls = calls;
  calls.write = [](int fd, const void* data, size_t size) {
    if (save_calls.empty() || save_calls.back() != "write") save_calls.push_back("write");
    data_fd = fd;
    return real_calls.write(fd, data, size);
  };
  calls.fsync = [](int fd) {
    save_calls.push_back(fd == data_fd ? "fsync data" : "fsync other");
    return real_calls.fsync(fd);
  };
  calls.rename = [](const char* from, const char* to, unsigned flags) {
    save_calls.push_back(std::string("rename ") + to);
    data_fd = -1;  // closed by now: its number may come back for the folder
    return real_calls.rename(from, to, flags);
  };
  s.SetLastOutputFolder(root_ + "out/");
  const std::string saved = s.Save(where, *profiles_);
  ::umask(old_mask);

  ASSERT_EQ(saved, where.SettingsFile());
  struct stat st {};
  ASSERT_EQ(::stat(saved.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // The data is on the disk before the new file takes the old one's place, and the folder
  // entry after it.
  EXPECT_EQ(save_calls,
            (std::vector<std::string>{"write", "fsync data", "rename " + saved, "fsync other"}));
  app_settings next;
  next.Load(where, *profiles_);
  EXPECT_EQ(next.LastOutputFolder(), root_ + "out/");
}

TEST_F(WorkflowSettings, NotifyKeepListAndFilesAtOnceDefaultsStoredValuesAndBadValues) {
  fs::create_directories(root_ + "X/Data");
  app_settings fresh;
  fresh.Load(Where(), *profiles_);
  EXPECT_TRUE(fresh.NotifyBatchEnd());
  EXPECT_TRUE(fresh.KeepList());
  EXPECT_EQ(fresh.ConvertJobs(), 0);  // automatic

  fresh.SetNotifyBatchEnd(false);
  fresh.SetKeepList(false);
  fresh.SetConvertJobs(1);
  ASSERT_EQ(fresh.Save(Where(), *profiles_), root_ + "X/Data/config.xml");
  app_settings again;
  again.Load(Where(), *profiles_);
  EXPECT_FALSE(again.NotifyBatchEnd());
  EXPECT_FALSE(again.KeepList());
  EXPECT_EQ(again.ConvertJobs(), 1);

  // Stored by hand or on a machine with more cores: a count beyond the cores reads as the
  // cores, anything that is no count as automatic.
  const int cores = Settings_CoreCount();
  struct {
    std::string stored;
    int expected;
  } cases[] = {
      {"<ConvertJobs type=\"int\">" + std::to_string(cores + 6) + "</ConvertJobs>", cores},
      {"<ConvertJobs type=\"int\">-3</ConvertJobs>", 0},
      {"<ConvertJobs type=\"str\">many</ConvertJobs>", 0},
      {"<ConvertJobs type=\"int\">0</ConvertJobs>", 0},
  };
  for (const auto& c : cases) {
    Write(root_ + "X/Data/config.xml",
          "<!-- Flenmark: Configuration File -->\r\n<Config><Settings>" + c.stored +
              "</Settings></Config>");
    app_settings s;
    s.Load(Where(), *profiles_);
    EXPECT_EQ(s.ConvertJobs(), c.expected) << c.stored;
    EXPECT_TRUE(s.NotifyBatchEnd()) << c.stored;
  }
}

namespace {

void AddCustomFormat(profile_list& list, std::int32_t id, const std::string& desc) {
  auto item = std::make_unique<profile_item>();
  Profile_CopyData(*item, *ProfileList_Get(list, ProfileList_FindBuiltin(list, id)));
  item->data.is_builtin = 0;
  item->data.preset.category = kCategoryCustom;
  item->data.SetDescription(desc);
  ProfileList_AddCustom(list, std::move(item));
}

}  // namespace

TEST_F(WorkflowSettings, AFileCutShortKeepsEverythingBeforeTheCut) {
  // A file missing only its last line: both custom formats and the settings before the cut are
  // used, the damaged file is kept aside untouched, and the next save writes a whole file.
  fs::create_directories(root_ + "X/Data");
  const std::string file = root_ + "X/Data/config.xml";
  {
    auto profiles = ProfileList_Create();
    AddCustomFormat(*profiles, 15, "Podcast");
    AddCustomFormat(*profiles, 0, "Phone");
    app_settings s;
    s.Load(Where(), *profiles);
    s.SetPlaySound(false);
    s.SetLastOutputFolder(root_ + "out/");
    ASSERT_EQ(s.Save(Where(), *profiles), file);
  }
  std::string text = Read(file);
  const std::size_t last = text.rfind("</Config>");
  ASSERT_NE(last, std::string::npos);
  text.erase(last);
  Write(file, text);

  auto profiles = ProfileList_Create();
  const int builtin = ProfileList_Count(*profiles);
  app_settings s;
  s.Load(Where(), *profiles);
  EXPECT_FALSE(s.PlaySound());
  EXPECT_EQ(s.LastOutputFolder(), root_ + "out/");
  ASSERT_EQ(ProfileList_Count(*profiles), builtin + 2);
  EXPECT_NE(ProfileList_Find(*profiles, 15, "Podcast", true), -1);
  EXPECT_NE(ProfileList_Find(*profiles, 0, "Phone", true), -1);
  ASSERT_FALSE(s.KeptAside().empty());
  EXPECT_EQ(Read(s.KeptAside()), text);
  EXPECT_NE(s.LoadProblem().find("\"" + s.KeptAside() + "\""), std::string::npos);
  EXPECT_NE(s.LoadProblem().find("settings read before the damage are in use"), std::string::npos)
      << s.LoadProblem();
  EXPECT_EQ(s.Save(Where(), *profiles), file);
  EXPECT_EQ(Read(s.KeptAside()), text);

  auto next_profiles = ProfileList_Create();
  app_settings next;
  next.Load(Where(), *next_profiles);
  EXPECT_TRUE(next.LoadProblem().empty()) << next.LoadProblem();
  EXPECT_EQ(ProfileList_Count(*next_profiles), builtin + 2);
  EXPECT_FALSE(next.PlaySound());
}

TEST_F(WorkflowSettings, SettingsThatCannotBeSavedSayWhereAndWhy) {
  // The settings file's name is taken by a folder (root may write anywhere else), or its
  // folder takes no new file (a rename that fails as in a read-only folder).
  const settings_location where = Where();
  struct blocked {
    const char* what;
    bool data_blocked, user_blocked, rename_fails;
    std::string saved_to;  // empty: nowhere
    std::vector<std::string> told;
  };
  const std::string data = where.SettingsFile(), user = where.FallbackFile();
  const std::vector<blocked> cases = {
      {"the settings file is a folder",
       true,
       false,
       false,
       user,
       {"cannot be saved in \"" + data + "\" (a folder has that name)",
        "kept in \"" + user + "\" instead"}},
      {"both files are folders",
       true,
       true,
       false,
       "",
       {"\"" + data + "\" (a folder has that name) nor in \"" + user +
            "\" (a folder has that name)",
        "kept only until Flenmark closes"}},
      {"no folder takes a new file",
       false,
       false,
       true,
       "",
       {"\"" + data + "\" (Permission denied) nor in \"" + user + "\" (Permission denied)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ + "X/App/Flenmark/config.xml");
    fs::remove_all(root_ + "cfg");
    if (c.data_blocked) fs::create_directories(data);
    if (c.user_blocked) fs::create_directories(user);
    file_calls_guard restore;
    if (c.rename_fails)
      Platform_FileCalls().rename = [](const char*, const char*, unsigned) {
        errno = EACCES;
        return -1;
      };
    auto profiles = ProfileList_Create();
    app_settings s;
    s.Load(where, *profiles);
    AddCustomFormat(*profiles, 15, "Mine");
    s.SetPlaySound(false);
    EXPECT_EQ(s.Save(where, *profiles), c.saved_to);
    for (const std::string& part : c.told)
      EXPECT_NE(s.SaveProblem().find(part), std::string::npos) << s.SaveProblem();
    // What the user made stays for this run.
    EXPECT_FALSE(s.PlaySound());
    EXPECT_NE(ProfileList_Find(*profiles, 15, "Mine", true), -1);
    // A save that works again says nothing.
    Platform_FileCalls() = restore.saved;
    fs::remove_all(data);
    fs::remove_all(user);
    EXPECT_EQ(s.Save(where, *profiles), data);
    EXPECT_TRUE(s.SaveProblem().empty()) << s.SaveProblem();
  }
  // flenmark-cli, which only reads, says that the settings file is a folder.
  fs::remove(data);
  fs::create_directories(data);
  app_settings cli;
  cli.read_only = true;
  cli.Load(where, *profiles_);
  EXPECT_NE(cli.LoadProblem().find("\"" + data + "\" is not a file"), std::string::npos)
      << cli.LoadProblem();
  EXPECT_TRUE(messages_.shown.empty());  // the window tells; loading and saving show nothing
}

namespace {

// A declared setting's value as text, whatever its type.
std::string ValueOf(const app_settings& s, std::size_t i) {
  switch (settings_table[i].type) {
    case setting_type::flag:
      return s.Flag(flag_setting::At(i)) ? "true" : "false";
    case setting_type::number:
      return std::to_string(s.Number(number_setting::At(i)));
    case setting_type::text:
      break;
  }
  return s.Text(text_setting::At(i));
}

// The declared default as ValueOf shows it.
std::string DefaultOf(std::size_t i) {
  const setting_decl& d = settings_table[i];
  switch (d.type) {
    case setting_type::flag:
      return d.flag ? "true" : "false";
    case setting_type::number:
      return std::to_string(d.number);
    case setting_type::text:
      break;
  }
  return std::string(d.text);
}

// Stores a value other than the default: `text` for a text (a folder that exists, as the
// remembered folders are checked when they are read).
void SetOtherThanDefault(app_settings& s, std::size_t i, const std::string& text) {
  const setting_decl& d = settings_table[i];
  switch (d.type) {
    case setting_type::flag:
      s.SetFlag(flag_setting::At(i), !d.flag);
      break;
    case setting_type::number:
      s.SetNumber(number_setting::At(i), d.number + 1);
      break;
    case setting_type::text:
      s.SetText(text_setting::At(i), text);
      break;
  }
}

// A value of another type than the setting's, as the file writes it.
std::string Garbage(const setting_decl& d) {
  const std::string key(d.key);
  const char* value = d.type == setting_type::text ? "type=\"int\">7" : "type=\"str\">garbage";
  return "<" + key + " " + value + "</" + key + ">";
}

}  // namespace

TEST_F(WorkflowSettings, EveryDeclaredSettingRoundTripsAndFallsBackToItsDefault) {
  // Iterates settings_table: a new setting is covered here without a word.
  fs::create_directories(root_ + "X/Data");
  const std::string file = root_ + "X/Data/config.xml";
  const std::string text = root_ + "out/";
  const app_settings fresh;
  app_settings s;
  s.Load(Where(), *profiles_);
  for (std::size_t i = 0; i < settings_table.size(); ++i) {
    SCOPED_TRACE(settings_table[i].key);
    EXPECT_EQ(ValueOf(fresh, i), DefaultOf(i)) << "a default outside the setting's bounds";
    SetOtherThanDefault(s, i, text);
    EXPECT_NE(ValueOf(s, i), DefaultOf(i)) << "its bounds allow no value but the default";
  }
  ASSERT_EQ(s.Save(Where(), *profiles_), file);
  app_settings again;
  again.Load(Where(), *profiles_);
  for (std::size_t i = 0; i < settings_table.size(); ++i)
    EXPECT_EQ(ValueOf(again, i), ValueOf(s, i)) << settings_table[i].key;

  // Stored with another type: the default (a missing one is the default of `fresh` above).
  std::string garbage;
  for (const setting_decl& d : settings_table) garbage += Garbage(d);
  Write(file,
        std::string(settings_header) + "\r\n<Config><Settings>" + garbage + "</Settings></Config>");
  app_settings damaged;
  damaged.Load(Where(), *profiles_);
  EXPECT_TRUE(damaged.LoadProblem().empty()) << damaged.LoadProblem();
  for (std::size_t i = 0; i < settings_table.size(); ++i)
    EXPECT_EQ(ValueOf(damaged, i), DefaultOf(i)) << settings_table[i].key;
}

TEST_F(WorkflowSettings, TheWrittenFileKeepsItsKeysOrderAndTypes) {
  // Stored settings files and the scripts that write them rely on this text.
  app_settings s;
  s.SetLastInputFolder("/in/");
  s.SetLastOutputFolder("/out/");
  s.SetLastProfileId(42);
  s.SetLastProfileDesc("Mine <&>");
  s.SetAutoExplore(false);
  s.SetWarnMergeParams(false);
  s.SetConvertJobs(1);
  s.NoteWrittenFolder("/w/");
  const std::string file = s.Save(Where(), *profiles_);
  ASSERT_FALSE(file.empty());
  const std::string text = Read(file);
  EXPECT_EQ(text.rfind(std::string(settings_header) + "\r\n<Config>\r\n  <Settings>\r\n", 0), 0u)
      << text;
  // New settings come after these.
  const std::string settings =
      "    <CreatedBy type=\"str\"> Flenmark 2015</CreatedBy>\r\n"
      "    <LastInputFolder type=\"str\">/in/</LastInputFolder>\r\n"
      "    <LastOutputFolder type=\"str\">/out/</LastOutputFolder>\r\n"
      "    <LastProfileId type=\"int\">42</LastProfileId>\r\n"
      "    <LastProfileDesc type=\"str\">Mine &#60;&&#62;</LastProfileDesc>\r\n"
      "    <AutoExplore type=\"bool\">0</AutoExplore>\r\n"
      "    <PlaySound type=\"bool\">1</PlaySound>\r\n"
      "    <WarnMergeParams type=\"bool\">0</WarnMergeParams>\r\n"
      "    <NotifyBatchEnd type=\"bool\">1</NotifyBatchEnd>\r\n"
      "    <ConvertJobs type=\"int\">1</ConvertJobs>\r\n"
      "    <WrittenFolders type=\"str\">/w/&#10;</WrittenFolders>\r\n"
      "    <KeepList type=\"bool\">1</KeepList>\r\n";
  EXPECT_NE(text.find("  <Settings>\r\n" + settings), std::string::npos) << text;
}
