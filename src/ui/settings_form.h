#pragma once
// The Options dialog: the three switches of what happens around a conversion.
#include <memory>

#include "ui/dialog_frame.h"

class app_settings;

namespace Ui {
class frmOptions;
}

class TfrmOptions : public kx_dialog {
  Q_OBJECT

 public:
  // Ticks the boxes from the settings.
  explicit TfrmOptions(const app_settings& settings, QWidget* parent = nullptr);
  ~TfrmOptions() override;

  // Stores the three ticks into the settings.
  void Store(app_settings& settings) const;

  Ui::frmOptions& Form() { return *m_ui; }
  kx_themed_button* OkButton() const { return btnOK_; }
  kx_themed_button* CancelButton() const { return btnCancel_; }

 private:
  std::unique_ptr<Ui::frmOptions> m_ui;
  kx_themed_button* btnOK_ = nullptr;
  kx_themed_button* btnCancel_ = nullptr;
};

// Shows the Options dialog modally; on OK the three switches are stored and the result is
// true. The settings reach the disk when the program ends.
bool ShowOptions(app_settings& settings, QWidget* parent = nullptr);
