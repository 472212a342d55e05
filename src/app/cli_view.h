#pragma once
// The window of flenmark-cli: a progress line on standard error, messages as text, questions
// answered with their preset result, and nothing opened, played or powered off.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "foundation/msg_dlg.h"
#include "workflow/batch_driver.h"
#include "workflow/batch_view.h"

// Messages go to standard error (CR LF as plain line ends); questions keep their preset answer.
class cli_msg_host final : public msg_dlg_host {
 public:
  void Execute(msg_dlg_rec& request) override;
};

// Set from the signal handler: how many times Ctrl+C (or SIGTERM, SIGHUP) came, and the first
// of those signals.
extern std::atomic<int> cli_interrupts;
extern std::atomic<int> cli_first_signal;

class cli_view final : public batch_view {
 public:
  cli_view(bool progress, std::string out_folder, bool merge)
      : progress_(progress), out_folder_(std::move(out_folder)), merge_(merge) {}

  void SetDriver(batch_driver* driver) { driver_ = driver; }
  void SetProfileIndex(int index) { profile_index_ = index; }
  // Called as soon as a file's conversion has ended, with its row.
  void SetFileEndedHandler(std::function<void(int)> handler) { file_ended_ = std::move(handler); }
  // Ends the progress line so that later text starts on a fresh line.
  void EndProgressLine();
  // Between the driver's rounds: a Ctrl+C becomes the Stop command, the progress line is drawn.
  void Tick();
  // Hands the driver's temporary files to the signal handler when they changed.
  void PublishTemps();

  void SetWindowMode(window_mode) override {}
  void SetRowCount(int) override {}
  void SelectRow(int row) override { selected_ = row; }
  int SelectedRow() const override { return selected_; }
  void RepaintList() override {}
  void FileEnded(int row) override;
  void RefreshActions() override {}
  void SetTitle(const std::string&) override {}
  void SetProgressLabel(progress_label which, const std::string& text) override;
  void SetProgressBar(double fraction) override;
  void ShowProgressPanel() override {}
  void HideProgressPanel() override {}
  void ShowHidePanelCommand(bool) override {}
  void ShowShutdownBox(bool, bool) override {}
  bool ShutdownTicked() const override { return false; }
  void ShowBalloon(const std::string&) override {}
  void HideBalloon() override {}
  bool ShowOutputDialog(output_format_rec& rec) override;
  bool ChooseOutputFolder(const std::string&, std::string&) override { return false; }
  void PlaySound(const std::string&) override {}
  void ExploreFolder(const std::string&) override {}
  void ExploreFile(const std::string&) override {}
  bool PowerOff() override { return false; }
  void CloseWindow() override {}

 private:
  void Draw(bool force);

  bool progress_;
  std::string out_folder_;
  bool merge_;
  int profile_index_ = 0;
  int selected_ = -1;
  batch_driver* driver_ = nullptr;
  double fraction_ = 0;
  std::string input_, elapsed_, remaining_;
  std::uint32_t last_draw_ = 0;
  bool drawn_ = false;
  std::function<void(int)> file_ended_;
  std::vector<std::string> temps_;  // as last handed to the signal handler
};

// The temporary files being written, for the signal handler (async-signal-safe to read): each
// name ends with a NUL, and an empty name ends the list.
void Cli_SetCurrentTemps(const std::vector<std::string>& paths);
const char* Cli_CurrentTemps();
