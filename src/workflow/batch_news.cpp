// What the user is told after background work, shown by the owner outside the pump: the files
// that could not be opened, a batch's results (after the power-off countdown), an unexpected
// error.
#include <utility>

#include "foundation/kest_errors.h"
#include "foundation/msg_dlg.h"
#include "foundation/string_utils.h"
#include "workflow/app_settings.h"
#include "workflow/batch_driver.h"

std::string Batch_BalloonText(bool stopped, int converted) {
  if (!stopped)
    return converted > 0 ? "Done. Click the right-hand set of Play / Explore buttons to view the "
                           "new files."
                         : "No files converted.";
  // A stopped batch is no success: it says so, and what it did convert.
  if (converted == 0) return "Stopped. No files converted.";
  return "Stopped. " + IntText(converted) + (converted == 1 ? " file was" : " files were") +
         " converted: click the right-hand set of Play / Explore buttons to view " +
         (converted == 1 ? "it." : "them.");
}

void batch_driver::ShowNews() {
  // Taken first: a message's own event loop may pump, and what it publishes is shown next.
  if (!unopened_news_.empty()) {
    std::vector<std::string> names = std::exchange(unopened_news_, {});
    ShowFileListMessage("Error opening files:", names);
  }
  while (!ended_batches_.empty()) {
    const batch_summary summary = ended_batches_.front();
    ended_batches_.erase(ended_batches_.begin());
    ShowBatchResults(summary);
  }
  if (!error_news_.empty()) DvlShowError(std::exchange(error_news_, {}));
}

void batch_driver::ShowBatchResults(const batch_summary& summary) {
  if (summary.power_off && !exit_requested_) {
    if (Msg_OkCancel("Turning computer off in a few seconds. Press CANCEL if you don't want to "
                     "turn the computer off.",
                     msg_result_ok, 15) == msg_result_ok) {
      // When the computer cannot be turned off, the window and its results stay.
      if (view_.PowerOff()) {
        view_.CloseWindow();
        return;
      }
      Msg_Error(
          "The computer could not be turned off. The conversion results are kept in the "
          "window.");
    }
  }
  // A signal close meanwhile: nothing more is shown.
  if (exit_requested_ || stop_ == stop_and_exit) return;
  view_.ShowBalloon(Batch_BalloonText(summary.stopped, summary.converted));
  if (!summary.stopped && summary.elapsed > 30 && settings_.PlaySound()) {
    const std::string sound = Settings_DoneSoundFile(settings_.program_folder);
    if (!sound.empty()) view_.PlaySound(sound);  // no sound file: silence, no message
  }
  if (AnyConverted() && settings_.AutoExplore()) {
    int row = view_.SelectedRow();
    if (row >= 0 && row < files_.Count() && !files_.Item(row).output_path.empty())
      view_.ExploreFile(files_.Item(row).output_path);
    else
      view_.ExploreFolder(settings_.LastOutputFolder());
  }
  if (summary.failed) {
    // Each failed file is listed with its reason (an output folder that takes no file is the
    // reason of every file it failed).
    if (summary.merged)
      Msg_Error("Merging failed:\r\n    " + summary.merge_failure);
    else
      ShowFailedFilesMessage("Error converting these input files:", files_);
  }
}
