#pragma once
// The settings file and the program's settings: where config.xml lives, its keys with their
// defaults, reading it at start-up and writing it at close.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/kest_config.h"

class profile_list;

inline constexpr std::string_view settings_file_name = "config.xml";
inline constexpr std::string_view settings_header = "<!-- Flenmark: Configuration File -->";
inline constexpr std::string_view settings_created_by = " Flenmark 2015";

// Where the settings are read and written.
struct settings_location {
  std::string program_folder;  // the executable's folder, trailing "/"
  std::string data_folder;     // program folder + "../../Data/" when that exists, else the
                               // program folder; the user folder for an installed program
  std::string user_folder;     // the user's configuration folder + "Flenmark/"

  std::string SettingsFile() const { return data_folder + std::string(settings_file_name); }
  std::string FallbackFile() const { return user_folder + std::string(settings_file_name); }
};

// The folder `make install` puts the programs in (CMAKE_INSTALL_FULL_BINDIR, trailing "/").
std::string Settings_InstalledFolder();
// The folders for a program that lives in program_folder (a trailing "/" is added). A program
// without a Data folder that is installed (it lives in installed_folder, or it may not write
// to its own folder) keeps its settings in the user folder.
settings_location Settings_Locate(const std::string& program_folder,
                                  const std::string& installed_folder = Settings_InstalledFolder());
// The folders of the running program.
settings_location Settings_LocateProgram();

inline constexpr std::string_view done_sound_name = "done.wav";
// The sound played after a long batch: done.wav in the program's folder, else in
// ../share/flenmark/ beside that folder (where an installed program finds it); empty when
// neither file exists.
std::string Settings_DoneSoundFile(const std::string& program_folder);

// Writes `text` to `file` atomically, as the settings are written; empty when that worked, else
// why not, in words for the user (never the name of the temporary file the write goes through).
std::string Settings_SaveText(const std::string& file, const std::string& text);

// The number of cores of this machine, at least 1 (the largest "Files converted at once").
int Settings_CoreCount();
// "Files converted at once" as read and as stored: 0 (automatic) for anything that is no count
// of files, at most the cores of this machine (a count stored on a machine with more cores).
std::int64_t Settings_BoundJobs(std::int64_t jobs);

enum class setting_type { flag, number, text };

// One setting of the settings file: its key under <Settings>, what it holds and its default,
// the bounds a number is held to as read and as stored, and the Options dialog's check box
// that shows a flag. Reading, saving and the settings tests follow the declaration.
struct setting_decl {
  std::string_view key;
  setting_type type = setting_type::text;
  bool flag = false;                              // the default of a flag
  std::int64_t number = 0;                        // the default of a number
  std::string_view text = {};                     // the default of a text
  std::int64_t (*bound)(std::int64_t) = nullptr;  // none: a number is taken as it is
  std::string_view option_box = {};               // the check box's object name, or none
};

// Every setting, once. A value of another type, or none, reads as the default. The file lists
// the settings in this order (a new one goes last: stored files keep their order).
inline constexpr auto settings_table = std::to_array<setting_decl>({
    {.key = "LastInputFolder", .type = setting_type::text},
    {.key = "LastOutputFolder", .type = setting_type::text},
    {.key = "LastProfileId", .type = setting_type::number, .number = 255},
    {.key = "LastProfileDesc", .type = setting_type::text},
    {.key = "AutoExplore",
     .type = setting_type::flag,
     .flag = true,
     .option_box = "chkAutoExplore"},
    {.key = "PlaySound", .type = setting_type::flag, .flag = true, .option_box = "chkPlaySound"},
    {.key = "WarnMergeParams",
     .type = setting_type::flag,
     .flag = true,
     .option_box = "chkWarnMerge"},
    // A notification when a batch ends while the window is not the active one.
    {.key = "NotifyBatchEnd", .type = setting_type::flag, .flag = true, .option_box = "chkNotify"},
    // Files converted at once: 0 is automatic (as many as there are cores for formats without
    // video, 1 for formats with video), else 1 .. the number of cores.
    {.key = "ConvertJobs", .type = setting_type::number, .bound = Settings_BoundJobs},
    // The folders conversions wrote to, one a line (see app_settings::WrittenFolders).
    {.key = "WrittenFolders", .type = setting_type::text},
    // The file list is kept beside the settings file and comes back at the next start.
    {.key = "KeepList", .type = setting_type::flag, .flag = true, .option_box = "chkKeepList"},
    // Short files of an audio format are converted several per encoder start.
    {.key = "GroupShortFiles",
     .type = setting_type::flag,
     .flag = true,
     .option_box = "chkGroupShort"},
});

// A setting of settings_table named by its key: a key that is not declared there, or that
// holds another type, does not compile (flag_setting("AutoExplore")).
template <setting_type Type>
class setting_key {
 public:
  consteval setting_key(const char* key) : index_(Find(key)) {}
  // The setting at `index` of settings_table, which must be of this type.
  static constexpr setting_key At(std::size_t index) { return setting_key(index, 0); }
  constexpr std::size_t Index() const { return index_; }
  constexpr const setting_decl& Decl() const { return settings_table[index_]; }

 private:
  constexpr setting_key(std::size_t index, int) : index_(index) {}
  static consteval std::size_t Find(std::string_view key) {
    for (std::size_t i = 0; i < settings_table.size(); ++i)
      if (settings_table[i].key == key && settings_table[i].type == Type) return i;
    throw "settings_table declares no setting of this key and type";
  }
  std::size_t index_;
};
using flag_setting = setting_key<setting_type::flag>;
using number_setting = setting_key<setting_type::number>;
using text_setting = setting_key<setting_type::text>;

// Moves a file that cannot be read out of harm's way, beside itself as
// "<name>.unreadable-YYYYMMDD-HHMMSS" (a free name: never over another file); moved, never
// copied, so it keeps every byte for the user to look at. The new name, or empty when it could
// not be moved.
std::string Settings_KeepAsideFile(const std::string& file);

class app_settings {
 public:
  app_settings();
  ~app_settings();

  config_list& Tree() { return *tree_; }

  // Reads the settings file (or, when the data folder holds none, the one the fallback
  // writing left in the user folder) and the custom profiles into `profiles`, then makes the
  // two remembered folders usable.
  //
  // A file that cannot be read whole (damaged, garbage, unreadable) is never written over:
  // what was read before the damage is used (the defaults for the rest) and the file is moved
  // aside beside itself as "config.xml.unreadable-YYYYMMDD-HHMMSS"; when even that fails it
  // stays as it is and Save writes elsewhere (the fallback file) or nowhere. LoadProblem()
  // then tells the user what happened. With read_only set (flenmark-cli, which never saves)
  // nothing is moved, and a settings file that is a folder is told too.
  void Load(const settings_location& where, profile_list& profiles);
  // Writes every setting and the custom profiles atomically, to the settings file or else to
  // the fallback file; returns the file written, or empty. A file that could not be read is
  // skipped. SaveProblem() tells what did not work.
  std::string Save(const settings_location& where, const profile_list& profiles);
  // Loads from a given file (flenmark-cli --config): no fallback.
  void LoadFile(const std::string& file, profile_list& profiles);
  // What went wrong reading the settings, for the user (empty when nothing did).
  const std::string& LoadProblem() const { return load_problem_; }
  // Why the last Save could not write the settings file, with where they were kept instead
  // when the fallback took them (empty when the settings file was written).
  const std::string& SaveProblem() const { return save_problem_; }
  // Where the damaged file was kept, or empty.
  const std::string& KeptAside() const { return kept_aside_; }
  bool read_only = false;

  // A setting of settings_table; a number is held to its bounds when stored.
  bool Flag(flag_setting setting) const;
  void SetFlag(flag_setting setting, bool on);
  std::int64_t Number(number_setting setting) const;
  void SetNumber(number_setting setting, std::int64_t number);
  std::string Text(text_setting setting) const;
  void SetText(text_setting setting, const std::string& text);

  // The folders conversions wrote to, most recent first (at most max_written_folders), so that
  // a later start can remove the temporary files that a killed run left there.
  std::vector<std::string> WrittenFolders() const;
  void NoteWrittenFolder(const std::string& folder);
  static constexpr std::size_t max_written_folders = 16;

  std::string LastInputFolder() const { return Text("LastInputFolder"); }
  void SetLastInputFolder(const std::string& folder) { SetText("LastInputFolder", folder); }
  std::string LastOutputFolder() const { return Text("LastOutputFolder"); }
  void SetLastOutputFolder(const std::string& folder) { SetText("LastOutputFolder", folder); }
  std::int64_t LastProfileId() const { return Number("LastProfileId"); }
  void SetLastProfileId(std::int64_t id) { SetNumber("LastProfileId", id); }
  std::string LastProfileDesc() const { return Text("LastProfileDesc"); }
  void SetLastProfileDesc(const std::string& desc) { SetText("LastProfileDesc", desc); }
  bool WarnMergeParams() const { return Flag("WarnMergeParams"); }
  void SetWarnMergeParams(bool on) { SetFlag("WarnMergeParams", on); }
  bool AutoExplore() const { return Flag("AutoExplore"); }
  void SetAutoExplore(bool on) { SetFlag("AutoExplore", on); }
  bool PlaySound() const { return Flag("PlaySound"); }
  void SetPlaySound(bool on) { SetFlag("PlaySound", on); }
  bool NotifyBatchEnd() const { return Flag("NotifyBatchEnd"); }
  void SetNotifyBatchEnd(bool on) { SetFlag("NotifyBatchEnd", on); }
  bool KeepList() const { return Flag("KeepList"); }
  void SetKeepList(bool on) { SetFlag("KeepList", on); }
  int ConvertJobs() const { return static_cast<int>(Number("ConvertJobs")); }
  void SetConvertJobs(int jobs) { SetNumber("ConvertJobs", jobs); }
  // Read, never written: the file keeps the date it was given.
  double InstallDate() const;

  // The folder of the running program (for done.wav).
  std::string program_folder;

 private:
  void ReadFile(const std::string& file, profile_list& profiles);
  void ResolveFolders();
  // Every setting's node in the tree (made with its default where the tree has none).
  void BindNodes();
  void ReadNodes();
  // `partly`: the file was read up to its damage, and what came before it is used.
  void KeepAside(const std::string& file, const std::string& why, bool partly);

  std::string load_problem_;
  std::string kept_aside_;
  std::string save_problem_;
  std::string unwritable_;  // a settings file that could not be read: never written over

  std::unique_ptr<config_list> tree_;
  std::unique_ptr<config_node> install_date_;
  // The nodes of settings_table, in its order.
  std::array<std::unique_ptr<config_node>, settings_table.size()> nodes_;
};

// The start profile: the last one used (same id and description, else the same id), else the
// first of category 1; -1 when there is none.
int SelectStartProfile(const profile_list& profiles, std::int64_t last_id,
                       const std::string& last_desc);

// The paths named on the program's command line (Param_Get): every parameter after the program
// path that is no switch; switches ("/name", "/name=value") are parsed and ignored.
std::vector<std::string> CommandLine_Files();

// The address OpenLink opens for a link id.
std::string OpenLink_Address(std::string_view link_id);
// Opens the address in the default browser.
void OpenLink(std::string_view link_id);
