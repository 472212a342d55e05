#include "ui/settings_form.h"

#include <QCheckBox>

#include "toolkit/gui_themed_button.h"
#include "ui_settings_form.h"
#include "workflow/app_settings.h"

namespace {

constexpr int kBoxPitch = 28;    // from one check box to the next
constexpr int kBelowBoxes = 32;  // from the last check box to "Files converted at once"

}  // namespace

TfrmOptions::TfrmOptions(const app_settings& settings, QWidget* parent)
    : kx_dialog(parent), m_ui(std::make_unique<Ui::frmOptions>()) {
  m_ui->setupUi(this);
  // The check boxes of the settings that declare one, in the table's order.
  for (std::size_t i = 0; i < settings_table.size(); ++i) {
    const setting_decl& d = settings_table[i];
    if (d.type != setting_type::flag || d.option_box.empty()) continue;
    auto* box = findChild<QCheckBox*>(
        QString::fromLatin1(d.option_box.data(), static_cast<qsizetype>(d.option_box.size())));
    if (!box) continue;
    box->setChecked(settings.Flag(flag_setting::At(i)));
    boxes_.emplace_back(i, box);
  }
  StackBoxes();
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
  std::vector<QWidget*> order;
  for (const auto& [setting, box] : boxes_) order.push_back(box);
  order.insert(order.end(), {m_ui->cmbJobs, btnOK_, btnCancel_});
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
  connect(btnOK_, &kx_themed_button::clicked, this, [this] {
    TakeFocus(btnOK_);
    accept();
  });
  connect(btnCancel_, &kx_themed_button::clicked, this, &QDialog::reject);
}

TfrmOptions::~TfrmOptions() = default;

void TfrmOptions::StackBoxes() {
  // The boxes stand one under the other from where the first one is; what lies below them
  // moves down when there are more of them than the form has room for.
  if (boxes_.empty()) return;
  int y = boxes_.front().second->y();
  for (const auto& [setting, box] : boxes_) {
    box->move(box->x(), y);
    y += kBoxPitch;
  }
  const int grown = y - kBoxPitch + kBelowBoxes - m_ui->labJobs->y();
  if (grown <= 0) return;
  const std::initializer_list<QWidget*> below_boxes = {m_ui->labJobs, m_ui->cmbJobs, m_ui->btnOK,
                                                       m_ui->btnCancel};
  for (QWidget* below : below_boxes) below->move(below->x(), below->y() + grown);
  setFixedSize(width(), height() + grown);
}

void TfrmOptions::Store(app_settings& settings) const {
  for (const auto& [setting, box] : boxes_)
    settings.SetFlag(flag_setting::At(setting), box->isChecked());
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
