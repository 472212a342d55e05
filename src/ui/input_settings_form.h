#pragma once
// The "Adjustments" dialog of one input file (or of the merged output): the part to convert,
// the audio volume and deinterlacing. It edits a working copy; only OK changes the item.
#include <memory>

#include "ui/dialog_frame.h"
#include "workflow/adjustments_rules.h"

namespace Ui {
class frmInputSettings;
}

class TfrmInputSettings : public kx_dialog {
  Q_OBJECT

 public:
  // Brings the item's points into its duration and fills the controls from a copy of it.
  explicit TfrmInputSettings(file_item& item, QWidget* parent = nullptr);
  ~TfrmInputSettings() override;

  Ui::frmInputSettings& Form() { return *m_ui; }
  const adjustments_rules& Rules() const { return rules_; }
  kx_themed_button* OkButton() const { return btnOK_; }
  kx_themed_button* CancelButton() const { return btnCancel_; }
  kx_themed_button* ResetStartButton() const { return btnResetStart_; }
  kx_themed_button* ResetEndButton() const { return btnResetEnd_; }

  // The working copy goes back into the item (after OK).
  void Apply() { rules_.Apply(); }

 private:
  void ShowStart();
  void ShowEnd();
  void ShowVolume();
  void edStartExit();
  void edEndExit();
  void trkVolumeChange(int position);
  void btnOKClick();

  std::unique_ptr<Ui::frmInputSettings> m_ui;
  adjustments_rules rules_;
  kx_themed_button* btnOK_ = nullptr;
  kx_themed_button* btnCancel_ = nullptr;
  kx_themed_button* btnResetStart_ = nullptr;
  kx_themed_button* btnResetEnd_ = nullptr;
  bool updating_ = false;
  bool refused_ = false;  // a field refused its value while OK took the focus
};

// Shows the dialog modally; true when it was closed with OK, the item then holds the new
// values. The caller decides what else changes (a list file's status, for example).
bool ShowAdjustments(file_item& item, QWidget* parent = nullptr);
