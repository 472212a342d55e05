#pragma once
// The main window: the toolbar, the file list (or the picture while it is empty), the progress
// panel and the bottom buttons. It shows what the core computes and forwards the commands;
// adding files and the batch run in the background through the core's batch driver, which
// reaches the window through batch_view and is pumped from the window's own event loop.
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/main_form_rules.h"
#include "workflow/app_startup.h"
#include "workflow/batch_view.h"

class QAction;
class QCheckBox;
class QLabel;
class QTimer;
class KestListView;
struct KestListViewData;
class batch_desktop;
class kx_button_theme;
class kx_hint_window;
class kx_panel_theme;
class kx_themed_button;
class kx_themed_panel;
class kx_themed_progress;
class kx_toolbar_theme;
class lateness_probe;

namespace Ui {
class frmMain;
}

class TfrmMain final : public QWidget, public batch_view {
  Q_OBJECT

 public:
  // `where` is where the settings live; `files` are added after the first show.
  TfrmMain(settings_location where, std::vector<std::string> files, QWidget* parent = nullptr);
  ~TfrmMain() override;

  app_core& Core() { return *core_; }
  batch_driver& Driver() { return core_->Driver(); }
  QAction* Action(main_action id) const { return actions_[static_cast<std::size_t>(id)]; }
  KestListView* List() const { return list_; }
  kx_themed_button* Button(const char* name) const;
  kx_themed_panel* ProgressPanel() const { return panProgress_; }
  QWidget* AdPanel() const;
  QLabel* AdImage() const;
  QLabel* ValueLabel(progress_label which) const;
  QCheckBox* ShutdownBox() const;
  kx_themed_progress* ProgressBar() const { return panProgressBar_; }
  window_mode WindowMode() const { return mode_; }
  const std::string& BalloonText() const { return balloon_text_; }
  bool BalloonVisible() const;

  // The bounds the window opens with, for a work area.
  static main_bounds InitialBounds(const QRect& work_area);
  // Runs the start-up now (normally the first show does).
  void FirstShow();
  // Adds files as a drop or the open dialog would (mode 0 while probing).
  void AddFiles(const std::vector<std::string>& paths);
  // Files that a later start handed over: added as if dropped as soon as the window is idle.
  void TakeHandedFiles(const std::vector<std::string>& paths);
  // SIGTERM, SIGHUP: closes the ordinary way without asking (a running batch is stopped).
  void CloseBySignal();
  // The window is on its way out (closed, closing by a signal, or ending its batch to close).
  bool Closing() const;

  // Seams for tests: the output dialog and the adjustments dialog.
  std::function<bool(output_format_rec&)> output_dialog;
  std::function<bool(file_item&)> adjust_dialog;
  // Asks for a folder to add, starting in the given one (the folder dialog by default).
  std::function<bool(std::string&)> select_folder;
  // Where a picture-zone or link command goes (OpenLink by default).
  std::function<void(std::string_view)> open_link;

  // batch_view
  void SetWindowMode(window_mode mode) override;
  void SetRowCount(int count) override;
  void SelectRow(int row) override;
  int SelectedRow() const override;
  void RepaintList() override;
  void RefreshActions() override;
  void WakeUp() override;
  void FileStarted(int row) override;
  void FileEnded(int row) override;
  void BatchStarted(int files) override;
  void BatchEnded() override;
  void NewsPublished() override;
  void SetTitle(const std::string& title) override;
  void SetProgressLabel(progress_label which, const std::string& text) override;
  void SetProgressBar(double fraction) override;
  void ShowProgressPanel() override;
  void HideProgressPanel() override;
  void ShowHidePanelCommand(bool visible) override;
  void ShowShutdownBox(bool visible, bool untick) override;
  bool ShutdownTicked() const override;
  void ShowBalloon(const std::string& text) override;
  void HideBalloon() override;
  bool ShowOutputDialog(output_format_rec& rec) override;
  bool ChooseOutputFolder(const std::string& start, std::string& chosen) override;
  void PlaySound(const std::string& path) override;
  void ExploreFolder(const std::string& folder) override;
  void ExploreFile(const std::string& path) override;
  bool PowerOff() override;
  void CloseWindow() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  void ReplaceControls();
  void CreateList();
  void BindButton(kx_themed_button* button, main_action id, const char* caption, const char* hint);
  void LayOutAnchored();
  void ApplyRowCount();
  void FitBalloon();
  void ShowLabelText(progress_label which);
  void UpdateColumns();
  void RefreshRowActions();
  main_state State() const;
  void OnGetData(KestListViewData& row);
  void RunAction(main_action id);
  // The Pause command's caption follows the batch: Pause, or Resume while paused.
  void ShowPauseCaption();
  // Lets the driver do what is due, and keeps a tick going while it is busy.
  void PumpDriver();
  // The list may have changed: it is kept on disk a moment later, with what else changes
  // meanwhile.
  void KeepListSoon();

  // Commands.
  void InputOpen();
  void InputOpenFolder();
  void OpenMenu();
  void Remove(main_removal kind);
  void RemoveMenu();
  void ProgramMenu();
  void ListMenu(const QPoint& at);
  void Move(bool up);
  void InputPlay();
  void InputExplore();
  void InputAdjust();
  void OutputPlay();
  void OutputExplore(bool keep_balloon);
  void AdMouse(const QPoint& at, bool press);

  std::unique_ptr<Ui::frmMain> ui_;
  std::unique_ptr<app_core> core_;
  // The sleep lock during a batch and the notification at its end.
  std::unique_ptr<batch_desktop> desktop_;
  settings_location where_;
  std::vector<std::string> start_files_;
  std::vector<std::string> handed_files_;
  main_bounds bounds_;

  std::unique_ptr<kx_panel_theme> panel_theme_;
  std::unique_ptr<kx_toolbar_theme> toolbar_theme_;
  std::unique_ptr<kx_button_theme> button_theme_;

  kx_themed_panel* panToolbar_ = nullptr;
  kx_themed_panel* panProgress_ = nullptr;
  kx_themed_panel* panBottom_ = nullptr;
  kx_themed_progress* panProgressBar_ = nullptr;
  kx_themed_button* btnAdd_ = nullptr;
  kx_themed_button* btnRemove_ = nullptr;
  kx_themed_button* btnConvert_ = nullptr;
  kx_themed_button* btnStop_ = nullptr;
  kx_themed_button* btnPause_ = nullptr;
  kx_themed_button* btnTutorials_ = nullptr;
  kx_themed_button* btnBuyBeer_ = nullptr;
  kx_themed_button* btnExit_ = nullptr;
  kx_themed_button* btnMoveUp_ = nullptr;
  kx_themed_button* btnMoveDown_ = nullptr;
  kx_themed_button* btnInputAdjust_ = nullptr;
  kx_themed_button* btnInputPlay_ = nullptr;
  kx_themed_button* btnInputExplore_ = nullptr;
  kx_themed_button* btnOutputPlay_ = nullptr;
  kx_themed_button* btnOutputExplore_ = nullptr;
  kx_themed_button* btnHideProgress_ = nullptr;
  KestListView* list_ = nullptr;
  QPointer<kx_hint_window> balloon_;

  std::array<QAction*, main_action_count> actions_{};
  window_mode mode_ = window_mode_idle;
  bool shown_ = false;
  bool started_ = false;
  bool ended_ = false;
  std::string balloon_text_;
  int pending_rows_ = -1;  // a row count the list has not taken yet
  QElapsedTimer rows_clock_;
  std::array<QString, 5> label_texts_;     // the progress panel's values before eliding
  std::vector<item_status> row_statuses_;  // the rows' statuses a screen reader was last told
  QTimer* pump_timer_ = nullptr;           // ticks while adding or converting (times, stalls)
  QTimer* keep_timer_ = nullptr;           // the kept list's next write
  // How late the event loop answers, for the benchmarks (window_trace.h).
  std::unique_ptr<lateness_probe> lateness_;
  std::atomic<bool> wake_posted_{false};
};
