#include "ui/settings_form.h"

#include "toolkit/gui_themed_button.h"
#include "ui_settings_form.h"
#include "workflow/app_settings.h"

TfrmOptions::TfrmOptions(const app_settings& settings, QWidget* parent)
    : kx_dialog(parent), m_ui(std::make_unique<Ui::frmOptions>()) {
  m_ui->setupUi(this);
  m_ui->chkAutoExplore->setChecked(settings.AutoExplore());
  m_ui->chkPlaySound->setChecked(settings.PlaySound());
  m_ui->chkWarnMerge->setChecked(settings.WarnMergeParams());
  btnOK_ = ThemeButton(m_ui->btnOK);
  btnCancel_ = ThemeButton(m_ui->btnCancel);
  SetDefaultButton(btnOK_);
  SetCancelButton(btnCancel_);
  SetTabOrder({m_ui->chkAutoExplore, m_ui->chkPlaySound, m_ui->chkWarnMerge, btnOK_, btnCancel_});
  connect(btnOK_, &kx_themed_button::clicked, this, [this] {
    TakeFocus(btnOK_);
    accept();
  });
  connect(btnCancel_, &kx_themed_button::clicked, this, &QDialog::reject);
}

TfrmOptions::~TfrmOptions() = default;

void TfrmOptions::Store(app_settings& settings) const {
  settings.SetAutoExplore(m_ui->chkAutoExplore->isChecked());
  settings.SetPlaySound(m_ui->chkPlaySound->isChecked());
  settings.SetWarnMergeParams(m_ui->chkWarnMerge->isChecked());
}

bool ShowOptions(app_settings& settings, QWidget* parent) {
  TfrmOptions dialog(settings, parent);
  const bool ok = dialog.exec() == QDialog::Accepted;
  if (ok) dialog.Store(settings);
  return ok;
}
