#pragma once
// The about box "App Info": the program's name (a link to its home page), version and notices.
#include <memory>

#include "ui/dialog_frame.h"

namespace Ui {
class frmAbout;
}

class TfrmAbout : public kx_dialog {
  Q_OBJECT

 public:
  explicit TfrmAbout(QWidget* parent = nullptr);
  ~TfrmAbout() override;

  const Ui::frmAbout& Form() const { return *m_ui; }
  kx_themed_button* OkButton() const { return btnOK_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<Ui::frmAbout> m_ui;
  kx_themed_button* btnOK_ = nullptr;
};

// Shows the about box modally.
void ShowAbout(QWidget* parent = nullptr);
