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
  m_ui->chkNotify->setChecked(settings.NotifyBatchEnd());
  m_ui->chkKeepList->setChecked(settings.KeepList());
  // Automatic first (item 0), then 1 .. the cores: the item's index is the stored value.
  m_ui->cmbJobs->addItem(QStringLiteral("Automatic"));
  for (int n = 1; n <= Settings_CoreCount(); ++n) m_ui->cmbJobs->addItem(QString::number(n));
  m_ui->cmbJobs->setToolTip(
      QStringLiteral("Automatic: one file per core for audio formats, one file at a time for "
                     "video formats (a video encoder uses every core)"));
  initial_jobs_ = settings.ConvertJobs();
  m_ui->cmbJobs->setCurrentIndex(initial_jobs_);
  btnOK_ = ThemeButton(m_ui->btnOK);
  btnCancel_ = ThemeButton(m_ui->btnCancel);
  SetDefaultButton(btnOK_);
  SetCancelButton(btnCancel_);
  SetTabOrder({m_ui->chkAutoExplore, m_ui->chkPlaySound, m_ui->chkWarnMerge, m_ui->chkNotify,
               m_ui->chkKeepList, m_ui->cmbJobs, btnOK_, btnCancel_});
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
  settings.SetNotifyBatchEnd(m_ui->chkNotify->isChecked());
  settings.SetKeepList(m_ui->chkKeepList->isChecked());
  // Untouched, a count stored on a machine with more cores stays as it is.
  if (m_ui->cmbJobs->currentIndex() != initial_jobs_)
    settings.SetConvertJobs(m_ui->cmbJobs->currentIndex());
}

bool ShowOptions(app_settings& settings, QWidget* parent) {
  TfrmOptions dialog(settings, parent);
  const bool ok = dialog.exec() == QDialog::Accepted;
  if (ok) dialog.Store(settings);
  return ok;
}
