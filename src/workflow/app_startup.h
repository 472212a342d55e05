#pragma once
// Start and end of the program's life around the main window: the long-lived objects, reading
// the settings at first show, choosing the start profile, the encoder check, the files named on
// the command line, and writing the settings once at the end.
#include <memory>
#include <string>
#include <vector>

#include "profiles/output_profile_list.h"
#include "workflow/app_settings.h"
#include "workflow/batch_driver.h"
#include "workflow/kept_list.h"

inline constexpr std::string_view text_missing_formats =
    "Missing standard output formats. Please reinstall the program.";

class app_core {
 public:
  // Creates the profile list (with the built-in formats), the settings tree, the file list, the
  // merge item and the predictor.
  explicit app_core(batch_view& view);
  ~app_core();
  app_core(const app_core&) = delete;
  app_core& operator=(const app_core&) = delete;

  // The first show of the main window: reads the settings from `where`, selects the start
  // profile, makes the window idle and ready, checks the encoder and adds `files`. False when
  // the start was abandoned (no output format, or no encoder: the window is then closed).
  bool FirstShow(const settings_location& where, const std::vector<std::string>& files);
  // The end of life, run once: writes the settings and the custom profiles.
  void EndOfLife();
  // The main window's close request: true when it may close (the end of life has then run).
  bool Close();
  // The next Close asks nothing: a running batch is stopped (SIGTERM, SIGHUP).
  void RequestExit() { driver_->RequestExit(); }
  // Writes the settings and custom profiles now (after the first show, before the end of
  // life): what the user made survives a kill. When they cannot be written where they belong,
  // the user is told once where they went instead, or that they last only for this run.
  void SaveSettings();
  // The output dialog closed: its choices are taken into the settings and saved; with
  // "Start" the output folder is remembered as one that conversions write to.
  void OutputDialogClosed(const output_format_rec& rec);
  // Removes the temporary files whose owner is gone from the folders conversions wrote to and
  // the output folder; returns the paths removed.
  std::vector<std::string> RemoveOrphanTemps();

  // The list kept between sessions. The adding has ended: when it brought back the list of the
  // last session, its rows get their parts, adjustments and statuses back, the balloon says how
  // many came back, and the list is kept from now on.
  void AddingEnded();
  // The list may have changed: it is written in the background when what is kept changed. A
  // list that cannot be written is told once.
  void KeepList();
  // A batch has started; it has ended (the rows a close stopped are kept as Convert).
  void BatchStarted();
  void BatchEnded();
  // The switch "Keep the list between sessions" was set in Options.
  void SetKeepList(bool on);
  const list_keeper& KeptList() const { return list_; }

  // While false the list shows no cell texts.
  bool Ready() const { return ready_; }
  profile_list& Profiles() { return *profiles_; }
  app_settings& Settings() { return settings_; }
  batch_driver& Driver() { return *driver_; }

 private:
  batch_view& view_;
  std::unique_ptr<profile_list> profiles_;
  app_settings settings_;
  std::unique_ptr<batch_driver> driver_;
  settings_location where_;
  list_keeper list_;
  std::string told_save_problem_;  // a settings file that cannot be written is told once
  bool ready_ = false;
  bool started_ = false;
  bool ended_ = false;
};
