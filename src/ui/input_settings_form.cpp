/*
 * Shows and edits the adjustments of one file item through an adjustments_rules object built from
 * it; the controls only display its working copy and forward edits to it. Each time field hands
 * its text to the rules when the focus leaves it, then both points are drawn again, blue where
 * they narrow the file. The updating_ flag stops slider changes made by the code from being fed
 * back as user moves. OK first takes the focus so the field being edited commits, and closes only
 * if nothing was refused and the selection is valid. ShowAdjustments runs the dialog modally and
 * writes the working copy back into the item only after OK.
 */
#include "ui/input_settings_form.h"

#include <QApplication>

#include "foundation/msg_dlg.h"
#include "toolkit/gui_msg_form.h"
#include "toolkit/gui_themed_button.h"
#include "ui_input_settings_form.h"

namespace {

// The text of a time field as the user sees it.
std::string FieldText(const QLineEdit* edit) {
  // With an input mask, displayText keeps the mask's literal and fill characters that text() can
  // drop, so the rules parse the text exactly as it is shown.
  return (edit->inputMask().isEmpty() ? edit->text() : edit->displayText()).toStdString();
}

// Blue marks a point that narrows the file.
void ShowPoint(QLineEdit* edit, double seconds, bool narrows) {
  Edit_SetTime(edit, 1, seconds);
  QPalette palette = edit->palette();
  // A point that does not narrow takes the application's normal text colour for this widget, so a
  // field that was blue turns back rather than staying blue.
  palette.setColor(QPalette::Text,
                   narrows ? QColor(0, 0, 255) : QApplication::palette(edit).color(QPalette::Text));
  edit->setPalette(palette);
}

}  // namespace

TfrmInputSettings::TfrmInputSettings(file_item& item, QWidget* parent)
    : kx_dialog(parent), m_ui(std::make_unique<Ui::frmInputSettings>()), rules_(item) {
  // Held true for the whole set-up, so slider changes made while filling the controls are not
  // taken as user moves by trkVolumeChange.
  updating_ = true;
  m_ui->setupUi(this);
  btnOK_ = ThemeButton(m_ui->btnOK);
  btnCancel_ = ThemeButton(m_ui->btnCancel);
  btnResetStart_ = ThemeButton(m_ui->btnResetStart);
  btnResetEnd_ = ThemeButton(m_ui->btnResetEnd);
  SetDefaultButton(btnOK_);
  SetCancelButton(btnCancel_);
  SetTabOrder({m_ui->edFileName, m_ui->edStart, btnResetStart_, m_ui->edEnd, btnResetEnd_,
               m_ui->trkVolume, m_ui->chkDeinterlace, btnOK_, btnCancel_});

  ShowStart();
  ShowEnd();
  m_ui->chkDeinterlace->setChecked(rules_.Working().deinterlace);
  m_ui->trkVolume->setRange(0, kVolumeMax);
  // Keys step the volume exactly (arrows 1 %, Page Up/Down 10 %); a drag snaps to the ticks.
  m_ui->trkVolume->setSingleStep(1);
  m_ui->trkVolume->setPageStep(10);
  m_ui->trkVolume->setTickInterval(kVolumeTick);
  ShowVolume();
  m_ui->labInputFileName->setText(QString::fromStdString(rules_.FileLabel()));
  m_ui->edFileName->setText(QString::fromStdString(rules_.FileText()));

  // Edits are committed when the focus leaves a control, not on each key, so a half-typed time is
  // never checked.
  OnExit(m_ui->edStart, [this] { edStartExit(); });
  OnExit(m_ui->edEnd, [this] { edEndExit(); });
  OnExit(m_ui->chkDeinterlace,
         [this] { rules_.SetDeinterlace(m_ui->chkDeinterlace->isChecked()); });
  connect(btnResetStart_, &kx_themed_button::clicked, this, [this] {
    rules_.ResetStart();
    ShowStart();
  });
  connect(btnResetEnd_, &kx_themed_button::clicked, this, [this] {
    rules_.ResetEnd();
    ShowEnd();
  });
  connect(m_ui->trkVolume, &QSlider::valueChanged, this, &TfrmInputSettings::trkVolumeChange);
  connect(btnOK_, &kx_themed_button::clicked, this, &TfrmInputSettings::btnOKClick);
  connect(btnCancel_, &kx_themed_button::clicked, this, &QDialog::reject);
  updating_ = false;
}

TfrmInputSettings::~TfrmInputSettings() = default;

void TfrmInputSettings::ShowStart() {
  ShowPoint(m_ui->edStart, rules_.Working().start_sec, rules_.StartNarrows());
}

void TfrmInputSettings::ShowEnd() {
  ShowPoint(m_ui->edEnd, rules_.Working().end_sec, rules_.EndNarrows());
}

void TfrmInputSettings::ShowVolume() {
  // The old value is restored rather than cleared, so a call made during the constructor leaves
  // the flag true.
  const bool was = updating_;
  updating_ = true;
  m_ui->trkVolume->setValue(rules_.Working().volume_pct);
  m_ui->labVolume->setText(QString::fromStdString(rules_.VolumeText()));
  updating_ = was;
}

void TfrmInputSettings::edStartExit() {
  // A refusal is only remembered here; btnOKClick reads it. Changing the start can change what the
  // end shows, so both are drawn again.
  if (!rules_.StartExit(FieldText(m_ui->edStart))) refused_ = true;
  ShowStart();
  ShowEnd();
}

void TfrmInputSettings::edEndExit() {
  // The end cannot change the start, so only the end is redrawn.
  if (!rules_.EndExit(FieldText(m_ui->edEnd))) refused_ = true;
  ShowEnd();
}

void TfrmInputSettings::trkVolumeChange(int position) {
  if (updating_) return;
  // A drag is told apart from key steps so the rules can snap it to the ticks while keys move
  // exactly.
  if (m_ui->trkVolume->isSliderDown())
    rules_.VolumeMoved(position);
  else
    rules_.VolumeStepped(position);
  // ShowVolume sets the slider back to the value the rules kept, which may differ from position
  // after snapping.
  ShowVolume();
}

void TfrmInputSettings::btnOKClick() {
  // The field being edited commits its value before the dialog closes; a value refused there
  // keeps the dialog open, with the message told and the old value back in the field.
  refused_ = false;
  TakeFocus(btnOK_);
  if (refused_) return;
  // Both points may be valid on their own yet the end may lie before the start; that is only
  // checked here.
  if (!rules_.SelectionValid()) {
    Msg_Error(text_end_before_start);
    return;
  }
  accept();
}

bool ShowAdjustments(file_item& item, QWidget* parent) {
  TfrmInputSettings dialog(item, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Apply runs only after OK; after Cancel or Esc the item is left unchanged and the working copy
  // dies with the dialog.
  dialog.Apply();
  return true;
}
