#pragma once
// The settings file and the program's settings: where config.xml lives, its keys with their
// defaults, reading it at start-up and writing it at close.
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

  // The folders conversions wrote to, most recent first (at most max_written_folders), so that
  // a later start can remove the temporary files that a killed run left there.
  std::vector<std::string> WrittenFolders() const;
  void NoteWrittenFolder(const std::string& folder);
  static constexpr std::size_t max_written_folders = 16;

  std::string LastInputFolder() const;
  void SetLastInputFolder(const std::string& folder);
  std::string LastOutputFolder() const;
  void SetLastOutputFolder(const std::string& folder);
  std::int64_t LastProfileId() const;
  void SetLastProfileId(std::int64_t id);
  std::string LastProfileDesc() const;
  void SetLastProfileDesc(const std::string& desc);
  bool WarnMergeParams() const;
  void SetWarnMergeParams(bool on);
  bool AutoExplore() const;
  void SetAutoExplore(bool on);
  bool PlaySound() const;
  void SetPlaySound(bool on);
  // A notification when a batch ends while the window is not the active one.
  bool NotifyBatchEnd() const;
  void SetNotifyBatchEnd(bool on);
  // The file list is kept beside the settings file and comes back at the next start.
  bool KeepList() const;
  void SetKeepList(bool on);
  // Files converted at once: 0 is automatic (as many as there are cores for formats without
  // video, 1 for formats with video), else 1 .. the number of cores (a larger stored value, from
  // a machine with more cores, reads as the number of cores here).
  int ConvertJobs() const;
  void SetConvertJobs(int jobs);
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
  std::unique_ptr<config_node> written_folders_;

  std::unique_ptr<config_list> tree_;
  std::unique_ptr<config_node> install_date_;
  std::unique_ptr<config_node> last_input_folder_;
  std::unique_ptr<config_node> last_output_folder_;
  std::unique_ptr<config_node> last_profile_id_;
  std::unique_ptr<config_node> last_profile_desc_;
  std::unique_ptr<config_node> warn_merge_params_;
  std::unique_ptr<config_node> auto_explore_;
  std::unique_ptr<config_node> play_sound_;
  std::unique_ptr<config_node> notify_batch_end_;
  std::unique_ptr<config_node> keep_list_;
  std::unique_ptr<config_node> convert_jobs_;
};

// The start profile: the last one used (same id and description, else the same id), else the
// first of category 1; -1 when there is none.
int SelectStartProfile(const profile_list& profiles, std::int64_t last_id,
                       const std::string& last_desc);

// The paths named on the program's command line (Param_Get): every parameter after the program
// path that is no switch; switches ("/name", "/name=value") are parsed and ignored.
std::vector<std::string> CommandLine_Files();

// The number of cores of this machine, at least 1 (the largest "Files converted at once").
int Settings_CoreCount();

// The address OpenLink opens for a link id.
std::string OpenLink_Address(std::string_view link_id);
// Opens the address in the default browser.
void OpenLink(std::string_view link_id);
