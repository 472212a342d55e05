#pragma once
// The profile editor "Custom Output Format": changes a working copy of one output profile and
// saves it as a new custom profile, or over the custom profile that was opened.
#include <memory>

#include "profiles/profile_edit_rules.h"
#include "ui/dialog_frame.h"

namespace Ui {
class frmEditFormat;
}

class TfrmEditFormat : public kx_dialog {
  Q_OBJECT

 public:
  TfrmEditFormat(profile_list& profiles, int profile_index, QWidget* parent = nullptr);
  ~TfrmEditFormat() override;

  Ui::frmEditFormat& Form() { return *m_ui; }
  const profile_edit_rules& Rules() const { return rules_; }
  kx_themed_button* OkButton() const { return btnOK_; }
  kx_themed_button* CancelButton() const { return btnCancel_; }
  kx_themed_button* ChooseResolutionButton() const { return btnChooseVideoRes_; }
  // Sets width and height as the resolution menu's entry would.
  void ChooseResolution(int width, int height);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillControls();
  void ShowVideoSize();
  void FillAudioBitrates();
  void btnChooseVideoResClick();
  void btnOKClick();

  std::unique_ptr<Ui::frmEditFormat> m_ui;
  profile_edit_rules rules_;
  QString desc_shown_;  // the description as last accepted, within its limit
  kx_themed_button* btnOK_ = nullptr;
  kx_themed_button* btnCancel_ = nullptr;
  kx_themed_button* btnChooseVideoRes_ = nullptr;
  bool updating_ = false;
};

// Opens the editor for the profile at `profile_index`. True when the user confirmed and the
// profile was saved; `profile_index` then names the saved profile (a new custom profile is
// added to `profiles`). Built-in profiles are never changed.
bool EditProfile(profile_list& profiles, int& profile_index, QWidget* parent = nullptr);
