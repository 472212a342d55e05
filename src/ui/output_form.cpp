/*
 * Connects the widgets of the output dialog to output_dialog_rules, which holds the record and
 * decides the current row, the texts and what is enabled. combo_profile_chooser is the rules' view
 * of the format combo box: Clear and AddRow keep the combo's rows and the items_ vector in step,
 * and a null item marks a header. Each handler passes the user's action to rules_ and then redraws
 * from it, mostly through ShowCurrentRow. filling_ marks index changes the dialog makes itself.
 * ShowOutput runs the dialog modally and copies the record back whatever the outcome.
 */
#include "ui/output_form.h"

#include <QSignalBlocker>
#include <QStandardItemModel>

#include "foundation/msg_dlg.h"
#include "foundation/os_utils.h"
#include "toolkit/gui_msg_form.h"
#include "toolkit/gui_themed_button.h"
#include "ui/input_settings_form.h"
#include "ui/profile_edit_form.h"
#include "ui_output_form.h"
#include "workflow/app_settings.h"

// combo_profile_chooser

void combo_profile_chooser::Clear() {
  // Signals are blocked while clearing, so the rules hear of no row change caused by a refill;
  // items_ is cleared with the combo so the two stay in step.
  const QSignalBlocker quiet(combo_);
  combo_->clear();
  items_.clear();
}

void combo_profile_chooser::AddRow(const std::string& text, profile_item* item) {
  const QSignalBlocker quiet(combo_);
  combo_->addItem(QString::fromStdString(text));
  // Row n of the combo and items_[n] always belong together, which lets RowItem map a combo row
  // back to its profile.
  items_.push_back(item);
  if (item != nullptr) return;
  // A category header: bold on a tinted band.
  if (auto* model = qobject_cast<QStandardItemModel*>(combo_->model())) {
    // The header is the row just added; the styling needs the combo's default QStandardItemModel
    // and is skipped with any other model.
    QStandardItem* header = model->item(combo_->count() - 1);
    QFont bold = combo_->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setBackground(QColor(0xE4, 0xEA, 0xF2));
  }
}

// Acts on the row most recently added, so it has to follow that row's AddRow directly.
void combo_profile_chooser::DisableLastRow() {
  // Shown greyed and skipped by the keys and the mouse; the text names the reason, so a
  // screen reader reads it too.
  if (auto* model = qobject_cast<QStandardItemModel*>(combo_->model()))
    if (QStandardItem* row = model->item(combo_->count() - 1)) {
      row->setEnabled(false);
      row->setToolTip(row->text().trimmed());
    }
}

void combo_profile_chooser::SetVisibleRows(int count) {
  // A count of zero or below still shows one row.
  combo_->setMaxVisibleItems(std::max(count, 1));
}

profile_item* combo_profile_chooser::RowItem(int row) const {
  // Out-of-range rows, -1 among them, give null, as a header row does.
  return row >= 0 && row < RowCount() ? items_[static_cast<std::size_t>(row)] : nullptr;
}

// TfrmOutput

TfrmOutput::TfrmOutput(const output_format_rec& rec, bool& warn_merge, QWidget* parent)
    : kx_dialog(parent),
      m_ui(std::make_unique<Ui::frmOutput>()),
      rules_(rec, chooser_, warn_merge) {
  m_ui->setupUi(this);
  // chooser_ is built without a combo, and rules_ holds a reference to it; the combo exists only
  // after setupUi and must be set before rules_.Open fills it.
  chooser_.SetCombo(m_ui->comboFormats);
  filling_ = true;
  rules_.updating = true;
  setWindowTitle(QStringLiteral("Convert Files To..."));
  ThemePanel(m_ui->panBack_);
  kx_themed_button* start = ThemeButton(m_ui->btnStart);
  kx_themed_button* cancel = ThemeButton(m_ui->btnCancel);
  kx_themed_button* customize = ThemeButton(m_ui->btnCustomize);
  kx_themed_button* del = ThemeButton(m_ui->btnDelete);
  kx_themed_button* choose = ThemeButton(m_ui->btnFolderChoose);
  kx_themed_button* explore = ThemeButton(m_ui->btnFolderExplore);
  kx_themed_button* adjust = ThemeButton(m_ui->btnMergeAdjust);
  SetDefaultButton(start);
  SetCancelButton(cancel);
  SetTabOrder({m_ui->comboFormats, customize, del, m_ui->edOutputFolder, choose, explore,
               m_ui->chkMergeFiles, adjust, start, cancel});

  // Open fills the chooser and picks a row; ShowCurrentRow then shows it in the combo and sets the
  // Delete button.
  rules_.Open();
  ShowCurrentRow();
  m_ui->edOutputFolder->setReadOnly(true);
  m_ui->edOutputFolder->setText(QString::fromStdString(rules_.FolderText()));
  m_ui->chkMergeFiles->setVisible(rules_.MergeBoxVisible());
  m_ui->chkMergeFiles->setChecked(rules_.Record().merge);
  adjust->setVisible(rules_.MergeAdjustVisible());

  // Signals are connected only after the initial state is shown, so the setup's setCurrentIndex
  // and setChecked run no handler.
  connect(m_ui->comboFormats, &QComboBox::currentIndexChanged, this,
          &TfrmOutput::comboFormatsChange);
  connect(customize, &kx_themed_button::clicked, this, &TfrmOutput::btnCustomizeClick);
  connect(del, &kx_themed_button::clicked, this, &TfrmOutput::btnDeleteClick);
  connect(choose, &kx_themed_button::clicked, this, &TfrmOutput::btnFolderChooseClick);
  connect(explore, &kx_themed_button::clicked, this, [this] {
    if (!Explorer_Open(rules_.Record().folder))
      Msg_Error(Shell_NoProgramText(rules_.Record().folder));
  });
  connect(m_ui->chkMergeFiles, &QCheckBox::toggled, this, &TfrmOutput::chkMergeFilesChange);
  connect(adjust, &kx_themed_button::clicked, this, &TfrmOutput::btnMergeAdjustClick);
  connect(start, &kx_themed_button::clicked, this, &TfrmOutput::btnStartClick);
  connect(cancel, &kx_themed_button::clicked, this, &QDialog::reject);
  rules_.updating = false;
  filling_ = false;
}

TfrmOutput::~TfrmOutput() = default;

// Finds a themed button among the children by object name; null when none matches, which every
// caller checks.
kx_themed_button* TfrmOutput::Button(const char* name) const {
  return findChild<kx_themed_button*>(QLatin1String(name));
}

void TfrmOutput::ShowCurrentRow() {
  // filling_ is restored rather than cleared, so a call made while it is already set leaves it
  // set.
  const bool was = filling_;
  filling_ = true;
  m_ui->comboFormats->setCurrentIndex(rules_.CurrentRow());
  filling_ = was;
  if (kx_themed_button* del = Button("btnDelete")) del->setEnabled(rules_.DeleteEnabled());
}

void TfrmOutput::comboFormatsChange(int row) {
  // When SelectRow returns true the combo is redrawn from the rules' current row, which may differ
  // from the clicked one.
  if (filling_) return;
  // A header row stands for the first profile below it.
  if (rules_.SelectRow(row, true)) ShowCurrentRow();
}

void TfrmOutput::btnCustomizeClick() {
  const bool saved = EditProfile(rules_.Profiles(), rules_.ProfileIndexRef(), this);
  // AfterCustomize runs whether the editor was confirmed or cancelled; listeners hear of a change
  // only when it saved.
  rules_.AfterCustomize();
  ShowCurrentRow();
  if (saved && rules_.Record().profiles_changed) rules_.Record().profiles_changed();
}

void TfrmOutput::btnDeleteClick() {
  // False means nothing was deleted: no redraw, no notification.
  if (!rules_.DeleteCurrent()) return;
  ShowCurrentRow();
  if (rules_.Record().profiles_changed) rules_.Record().profiles_changed();
}

void TfrmOutput::btnFolderChooseClick() {
  // The folder dialog works on a copy; the record changes only through SetFolder when a folder was
  // chosen.
  std::string folder = rules_.Record().folder;
  const bool chosen = Dlg_SelectFolder("Select Output Folder", folder);
  if (chosen) {
    rules_.SetFolder(folder);
    m_ui->edOutputFolder->setText(QString::fromStdString(rules_.FolderText()));
  }
  // With the folder chosen, Enter starts (the focus would otherwise keep Enter on Choose).
  if (kx_themed_button* start = Button("btnStart"); chosen && start)
    start->setFocus(Qt::OtherFocusReason);
}

void TfrmOutput::chkMergeFilesChange(bool ticked) {
  rules_.SetMerge(ticked);
  if (kx_themed_button* adjust = Button("btnMergeAdjust"))
    adjust->setVisible(rules_.MergeAdjustVisible());
}

void TfrmOutput::btnMergeAdjustClick() {
  if (rules_.MergeAdjustVisible() && rules_.Record().merge_item != nullptr)
    ShowAdjustments(*rules_.Record().merge_item, this);
}

void TfrmOutput::btnStartClick() {
  // A field being edited commits its value first.
  TakeFocus(Button("btnStart"));
  // The start flag goes into the record before accept, so ShowOutput reads it from the record.
  rules_.SetStart(true);
  accept();
}

bool ShowOutput(output_format_rec& rec, app_settings& settings, QWidget* parent) {
  // A local copy the dialog may clear; it is stored in the settings only after the dialog is gone.
  bool warn_merge = settings.WarnMergeParams();
  {
    TfrmOutput dialog(rec, warn_merge, parent);
    const bool started = dialog.exec() == QDialog::Accepted;
    rec = dialog.Rules().Record();
    // Only an accepted dialog counts as started, even when the incoming record already had start
    // set.
    rec.start = started && rec.start;
  }
  settings.SetWarnMergeParams(warn_merge);
  return rec.start;
}
