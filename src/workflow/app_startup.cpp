#include "workflow/app_startup.h"

#include <iostream>

#include "encoder/ffmpeg_tools.h"
#include "foundation/kest_errors.h"
#include "foundation/msg_dlg.h"
#include "foundation/os_utils.h"
#include "foundation/string_utils.h"
#include "workflow/output_files.h"

namespace {

// The folder conversions write to, as the batch computes it.
std::string OutputFolderOf(const app_settings& settings) {
  const std::string folder = settings.LastOutputFolder();
  return WithSlash(Path_Absolute(folder.empty() ? std::string(".") : folder));
}

}  // namespace

app_core::app_core(batch_view& view)
    : view_(view),
      profiles_(ProfileList_Create()),
      driver_(std::make_unique<batch_driver>(*profiles_, settings_, view)) {}

app_core::~app_core() = default;

bool app_core::FirstShow(const settings_location& where, const std::vector<std::string>& files) {
  ready_ = false;
  where_ = where;
  started_ = true;
  driver_->SetMergeChosen(false);
  settings_.Load(where, *profiles_);
  // Temporary files of a run that was killed: nobody holds their lock any more.
  RemoveOrphanTemps();
  // A first start creates the file, so that what the user makes from now on is kept.
  const std::string saved = settings_.Save(where_, *profiles_);
  // The list lives beside the settings file in use; where the settings cannot be saved,
  // nothing of it is written either.
  list_.Open(KeptList_FileBeside(saved.empty() ? where_.SettingsFile() : saved),
             settings_.KeepList(), !saved.empty());
  // Told once, in one message, now that the window shows; the damaged file is out of harm's
  // way.
  std::string problem = settings_.LoadProblem();
  if (!settings_.SaveProblem().empty()) {
    told_save_problem_ = settings_.SaveProblem();
    problem += (problem.empty() ? "" : "\r\n\r\n") + told_save_problem_;
  }
  if (!list_.Problem().empty()) problem += (problem.empty() ? "" : "\r\n\r\n") + list_.Problem();
  if (!problem.empty()) Msg_Warning(problem);
  const int start =
      SelectStartProfile(*profiles_, settings_.LastProfileId(), settings_.LastProfileDesc());
  if (start < 0) {
    Msg_Error(text_missing_formats);
    return false;
  }
  driver_->SetSelectedProfile(start);
  view_.SetWindowMode(window_mode_idle);
  ready_ = true;
  if (!Ffmpeg_ExeExists()) {
    // The encoder is named, with how to install it here, in the plain system box: the themed
    // dialog depends on what this start has not done yet.
    DvlShowError(Ffmpeg_MissingText(Ffmpeg_InstallCommand()));
    view_.CloseWindow();
    return false;
  }
  // The last session's list first, then the files named on the command line.
  std::vector<std::string> paths = list_.StartRestore();
  paths.insert(paths.end(), files.begin(), files.end());
  driver_->AddFiles(paths);
  AddingEnded();
  return true;
}

void app_core::AddingEnded() {
  if (!list_.Restoring() || driver_->Busy()) return;
  // An adding that the program's end stopped leaves the file as it is, whole.
  const bool complete = !driver_->ExitRequested() && driver_->StopRequest() != stop_and_exit;
  const int back = list_.FinishRestore(driver_->Files(), complete);
  view_.RepaintList();
  if (back > 0 && complete) view_.ShowBalloon(KeptList_BalloonText(back));
}

void app_core::KeepList() {
  if (!started_ || ended_) return;  // the end of life wrote it for the last time
  list_.Keep(driver_->Files());
  if (const std::string problem = list_.TakeWriteProblem(); !problem.empty()) Msg_Warning(problem);
}

void app_core::BatchStarted() {
  list_.BatchStarted(driver_->Files());
}

void app_core::BatchEnded() {
  list_.BatchEnded(driver_->ExitRequested() || driver_->StopRequest() == stop_and_exit);
  KeepList();
}

void app_core::SetKeepList(bool on) {
  settings_.SetKeepList(on);
  list_.SetKeeping(on, driver_->Files());
}

void app_core::EndOfLife() {
  if (ended_) return;
  ended_ = true;
  ready_ = false;
  if (!started_) return;
  settings_.Save(where_, *profiles_);
  list_.KeepAndWait(driver_->Files());
  // No window to tell any more: the problem goes to standard error.
  if (!settings_.SaveProblem().empty() && settings_.SaveProblem() != told_save_problem_)
    std::cerr << "flenmark: " << settings_.SaveProblem() << '\n';
}

bool app_core::Close() {
  if (!driver_->CloseRequest()) return false;
  EndOfLife();
  return true;
}

void app_core::SaveSettings() {
  if (!started_ || ended_) return;
  settings_.Save(where_, *profiles_);
  // Told once: every later save that fails the same way says nothing more.
  if (!settings_.SaveProblem().empty() && settings_.SaveProblem() != told_save_problem_) {
    told_save_problem_ = settings_.SaveProblem();
    Msg_Warning(told_save_problem_);
  }
}

void app_core::OutputDialogClosed(const output_format_rec& rec) {
  settings_.SetLastOutputFolder(rec.folder);
  if (const profile_item* p = ProfileList_Get(*profiles_, rec.profile_index)) {
    settings_.SetLastProfileId(p->data.preset.id);
    settings_.SetLastProfileDesc(std::string(p->data.preset.description));
  }
  if (rec.start) settings_.NoteWrittenFolder(OutputFolderOf(settings_));
  SaveSettings();
}

std::vector<std::string> app_core::RemoveOrphanTemps() {
  std::vector<std::string> folders = settings_.WrittenFolders();
  if (!settings_.LastOutputFolder().empty()) folders.push_back(OutputFolderOf(settings_));
  std::vector<std::string> removed;
  for (const auto& folder : folders)
    for (auto& path : Output_RemoveOrphanTemps(folder)) removed.push_back(std::move(path));
  return removed;
}
