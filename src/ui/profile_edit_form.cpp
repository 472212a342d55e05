/*
 * Connects the profile editor's widgets to profile_edit_rules, which owns the working copy and
 * gives every text, row and enabled state. FillControls draws everything once from the rules.
 * After that, a text field hands its text to the rules when it loses focus, a list hands over its
 * row when it changes, and the field is redrawn from the rules' text. updating_ marks changes the
 * code makes itself, so that filling a list does not feed rows back into the rules. The
 * description field keeps its limit in Unicode characters through KeepToCharLimit, and EditProfile
 * runs the dialog modally and reports the saved profile's index.
 */
#include "ui/profile_edit_form.h"

#include "foundation/msg_dlg.h"
#include "toolkit/gui_menu.h"
#include "toolkit/gui_msg_form.h"
#include "toolkit/gui_themed_button.h"
#include "toolkit/gui_utils.h"
#include "ui_profile_edit_form.h"

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Text rows of a two-column choice list (caption, code).
void FillCaptions(QComboBox* combo, const var_list& rows) {
  // Column 0 holds the caption; std::get throws std::bad_variant_access when a cell holds no
  // string.
  std::vector<std::string> captions;
  for (int i = 0; i < rows.RowCount(); ++i)
    captions.push_back(std::get<std::string>(rows.Cell(i, 0)));
  Combo_Fill(combo, captions, false);
}

// The group and, recursively, every control inside it (disabled edits get their grey look).
void EnableGroup(QWidget* group, bool enabled) {
  Control_SetEnabled(group, enabled);
  group->setEnabled(enabled);
}

void Select(QComboBox* combo, int row) {
  combo->setCurrentIndex(row);
}

// The most rows a drop-down shows before it scrolls.
constexpr int kListRows = 32;

int Chars(QStringView text) {
  // Counts code points, not UTF-16 units: a surrogate pair becomes one value, so "a" plus an emoji
  // counts 2 although it is 3 units long.
  return static_cast<int>(text.toUcs4().size());
}

// The description's limit counts characters, as the saved description does (an emoji is one,
// not two UTF-16 units), and acts as a length limit does: what an edit inserts is cut to the
// room left, whole characters only, and the rest of the text stays.
// True when it cut the text.
bool KeepToCharLimit(QLineEdit* edit, const QString& before, int max_chars) {
  // Text within the limit is left as it is.
  const QString after = edit->text();
  if (Chars(after) <= max_chars) return false;
  // The longest shared start and the longest shared end that does not overlap it frame the
  // inserted text. Example with a limit of 5: before "abcd", after pasting "XYZ" behind "ab" the
  // text is "abXYZcd"; prefix 2, suffix 2, inserted "XYZ", room 5 - 2 - 2 = 1, result "abXcd" with
  // the cursor at 3.
  qsizetype prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
    ++prefix;
  qsizetype suffix = 0;
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  // Never split a surrogate pair between the kept parts and the inserted one.
  if (prefix > 0 && after[prefix - 1].isHighSurrogate()) --prefix;
  // A suffix that starts on a low surrogate loses it, so the whole pair falls into the inserted
  // part.
  if (suffix > 0 && after[after.size() - suffix].isLowSurrogate()) --suffix;
  const QStringView head = QStringView(after).left(prefix);
  const QStringView tail = QStringView(after).right(suffix);
  // Converting the middle to code points makes the cut below fall only between whole characters.
  const QList<uint> inserted =
      QStringView(after).mid(prefix, after.size() - prefix - suffix).toUcs4();
  // Clamped at 0 when the kept parts alone fill the limit: nothing inserted is kept.
  const int room = std::max(0, max_chars - Chars(head) - Chars(tail));
  const QString kept = QString::fromUcs4(reinterpret_cast<const char32_t*>(inserted.constData()),
                                         std::min<qsizetype>(room, inserted.size()));
  edit->setText(head.toString() + kept + tail.toString());
  // The cursor goes just after the kept insertion, as though only that had been typed; sizes are
  // in UTF-16 units, as QLineEdit positions are.
  edit->setCursorPosition(static_cast<int>(head.size() + kept.size()));
  return true;
}

}  // namespace

TfrmEditFormat::TfrmEditFormat(profile_list& profiles, int profile_index, QWidget* parent)
    : kx_dialog(parent),
      m_ui(std::make_unique<Ui::frmEditFormat>()),
      rules_(profiles, profile_index) {
  // updating_ stays set for the whole construction and is cleared as its last step.
  updating_ = true;
  m_ui->setupUi(this);
  setPalette([this] {
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xDE, 0xEC, 0xF3));  // colour value 15985886
    return p;
  }());
  // Without autofill the palette's window colour would not be painted.
  setAutoFillBackground(true);
  QFont grey(QStringLiteral("Arial"));
  grey.setPixelSize(13);
  m_ui->labOrigName->setFont(grey);
  QPalette grey_text = m_ui->labOrigName->palette();
  grey_text.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  m_ui->labOrigName->setPalette(grey_text);

  // The themed buttons are kept in fields for the default and cancel roles, the tab order and the
  // connections.
  btnOK_ = ThemeButton(m_ui->btnOK);
  btnCancel_ = ThemeButton(m_ui->btnCancel);
  btnChooseVideoRes_ = ThemeButton(m_ui->btnChooseVideoRes);
  SetDefaultButton(btnOK_);
  SetCancelButton(btnCancel_);
  SetTabOrder({m_ui->edNewDesc, m_ui->chkSaveAsNew, m_ui->edResX, m_ui->edResY, btnChooseVideoRes_,
               m_ui->lstVideoResizeMode, m_ui->edVideoFPS, m_ui->edVideoBitRate,
               m_ui->lstVideoEncodingSpeed, m_ui->lstAudioFormat, m_ui->lstAudioBitRate, btnOK_,
               btnCancel_});
  // The limit is kept here, in characters; the field's own limit would count UTF-16 units and
  // cut a longer stored description (a hand-edited settings file) as it is shown.
  m_ui->edNewDesc->setMaxLength(32767);
  // Filled after the length limit is raised, so a long stored description is shown whole, and
  // before the handlers are connected.
  FillControls();

  // The text as filled is the first "before" that KeepToCharLimit compares against.
  desc_shown_ = m_ui->edNewDesc->text();
  connect(m_ui->edNewDesc, &QLineEdit::textChanged, this, [this](const QString& text) {
    // A text over the limit is cut, which changes the text once more, within the limit.
    if (KeepToCharLimit(m_ui->edNewDesc, desc_shown_, static_cast<int>(kProfileDescriptionMax)))
      return;
    // Only text within the limit is remembered and passed to the rules.
    desc_shown_ = text;
    rules_.SetDescription(text.toStdString());
  });
  connect(m_ui->chkSaveAsNew, &QCheckBox::toggled, this,
          [this](bool on) { rules_.SetSaveAsNew(on); });
  // Width and height reach the rules when their field loses focus; both fields are then redrawn
  // from the rules.
  OnExit(m_ui->edResX, [this] {
    rules_.WidthExit(m_ui->edResX->text().toStdString());
    ShowVideoSize();
  });
  OnExit(m_ui->edResY, [this] {
    rules_.HeightExit(m_ui->edResY->text().toStdString());
    ShowVideoSize();
  });
  // FPS and bitrate are editable combos: the typed text goes in, and the rules' text replaces it.
  OnExit(m_ui->edVideoFPS, [this] {
    rules_.FpsExit(m_ui->edVideoFPS->currentText().toStdString());
    m_ui->edVideoFPS->setEditText(Q(rules_.FpsText()));
  });
  OnExit(m_ui->edVideoBitRate, [this] {
    rules_.VideoBitrateExit(m_ui->edVideoBitRate->currentText().toStdString());
    m_ui->edVideoBitRate->setEditText(Q(rules_.VideoBitrateText()));
  });
  connect(m_ui->lstVideoResizeMode, &QComboBox::currentIndexChanged, this, [this](int row) {
    if (!updating_) rules_.SelectResizeMode(row);
  });
  connect(m_ui->lstVideoEncodingSpeed, &QComboBox::currentIndexChanged, this, [this](int row) {
    if (!updating_) rules_.SelectSpeed(row);
  });
  connect(m_ui->lstAudioFormat, &QComboBox::currentIndexChanged, this, [this](int row) {
    if (updating_) return;
    // A new audio format brings its own bitrates, so that list is refilled.
    rules_.SelectAudioFormat(row);
    FillAudioBitrates();
  });
  connect(m_ui->lstAudioBitRate, &QComboBox::currentIndexChanged, this, [this](int row) {
    if (updating_) return;
    rules_.SelectAudioBitrate(row);
    // The combo is set back to the row the rules hold, under updating_ so this does not run the
    // handler again.
    updating_ = true;
    Select(m_ui->lstAudioBitRate, rules_.AudioBitrateRow());
    updating_ = false;
  });
  connect(btnChooseVideoRes_, &kx_themed_button::clicked, this,
          &TfrmEditFormat::btnChooseVideoResClick);
  connect(btnOK_, &kx_themed_button::clicked, this, &TfrmEditFormat::btnOKClick);
  connect(btnCancel_, &kx_themed_button::clicked, this, &QDialog::reject);
  updating_ = false;
}

TfrmEditFormat::~TfrmEditFormat() = default;

void TfrmEditFormat::FillControls() {
  const ffmpeg_preset& p = rules_.Values();
  m_ui->edNewDesc->setText(Q(std::string(p.description)));
  m_ui->labOrigName->setText(Q(rules_.OrigNameText()));
  m_ui->chkSaveAsNew->setChecked(rules_.SaveAsNew());
  // Disabled for built-in profiles; the rules decide whether it is ticked.
  m_ui->chkSaveAsNew->setEnabled(!rules_.IsBuiltin());

  EnableGroup(m_ui->boxVideo, rules_.HasVideo());
  ShowVideoSize();
  FillCaptions(m_ui->lstVideoResizeMode, rules_.ResizeModes());
  // -1 leaves no row selected when the profile has no video.
  Select(m_ui->lstVideoResizeMode, rules_.HasVideo() ? rules_.ResizeModeRow() : -1);
  // The FPS and bitrate combos are filled as editable, with choices taken from the preset.
  Combo_Fill(m_ui->edVideoFPS, ProfileEdit_FpsChoices(p), true);
  m_ui->edVideoFPS->setEditText(rules_.HasVideo() ? Q(rules_.FpsText()) : QString());
  Combo_Fill(m_ui->edVideoBitRate, ProfileEdit_VideoBitrateChoices(p), true);
  m_ui->edVideoBitRate->setEditText(rules_.HasVideo() ? Q(rules_.VideoBitrateText()) : QString());
  FillCaptions(m_ui->lstVideoEncodingSpeed, rules_.Speeds());
  Select(m_ui->lstVideoEncodingSpeed, rules_.SpeedRow());
  Control_SetEnabled(m_ui->labVideoEncodingSpeed, rules_.HasSpeeds());
  Control_SetEnabled(m_ui->lstVideoEncodingSpeed, rules_.HasSpeeds());

  EnableGroup(m_ui->boxAudio, rules_.HasAudio());
  std::vector<std::string> formats;
  for (const auto& row : rules_.AudioFormats()) formats.push_back(row.caption);
  Combo_Fill(m_ui->lstAudioFormat, formats, false);
  Select(m_ui->lstAudioFormat, rules_.AudioFormatRow());
  FillAudioBitrates();
  for (QComboBox* combo :
       {m_ui->edVideoFPS, m_ui->edVideoBitRate, m_ui->lstAudioFormat, m_ui->lstAudioBitRate})
    combo->setMaxVisibleItems(kListRows);
}

void TfrmEditFormat::ShowVideoSize() {
  m_ui->edResX->setText(Q(rules_.WidthText()));
  m_ui->edResY->setText(Q(rules_.HeightText()));
}

void TfrmEditFormat::FillAudioBitrates() {
  // Saves and restores updating_, since this runs both while filling and from the audio format
  // handler.
  const bool was = updating_;
  updating_ = true;
  std::vector<std::string> rates;
  // Without audio the list is emptied and no row selected.
  if (rules_.HasAudio())
    for (const auto& row : rules_.AudioBitrates()) rates.push_back(row.caption);
  Combo_Fill(m_ui->lstAudioBitRate, rates, false);
  m_ui->lstAudioBitRate->setMaxVisibleItems(kListRows);
  Select(m_ui->lstAudioBitRate, rules_.HasAudio() ? rules_.AudioBitrateRow() : -1);
  updating_ = was;
}

void TfrmEditFormat::ChooseResolution(int width, int height) {
  rules_.ChooseResolution(width, height);
  ShowVideoSize();
}

void TfrmEditFormat::btnChooseVideoResClick() {
  if (!rules_.HasVideo()) return;
  const std::vector<resolution_entry> entries = ProfileEdit_ResolutionMenu(rules_.Values());
  kx_menu* menu = kx_menu::Create();
  // Each item's value is its entry index; separators use an index but get no item, so the chosen
  // value indexes entries directly.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].separator)
      menu->AddSeparator();
    else
      menu->AddValueItem(entries[i].caption, QKeySequence(), static_cast<std::int32_t>(i));
  }
  const std::int32_t chosen = menu->PopupBelow(btnChooseVideoRes_, 0, 0);
  // Any result outside the entries' indices, such as a negative one, chooses nothing.
  if (chosen >= 0 && chosen < static_cast<std::int32_t>(entries.size()))
    ChooseResolution(entries[static_cast<std::size_t>(chosen)].width,
                     entries[static_cast<std::size_t>(chosen)].height);
}

void TfrmEditFormat::btnOKClick() {
  // The field being edited commits its value first.
  TakeFocus(btnOK_);
  // When saving fails the dialog stays open with an error.
  if (!rules_.Save()) {
    Msg_Error(text_profile_not_saved);
    return;
  }
  accept();
}

void TfrmEditFormat::showEvent(QShowEvent* event) {
  kx_dialog::showEvent(event);
  // Focus starts in the width field when video is enabled, else in the audio format list, else
  // where the dialog puts it.
  if (m_ui->edResX->isEnabled())
    m_ui->edResX->setFocus();
  else if (m_ui->lstAudioFormat->isEnabled())
    m_ui->lstAudioFormat->setFocus();
}

bool EditProfile(profile_list& profiles, int& profile_index, QWidget* parent) {
  TfrmEditFormat dialog(profiles, profile_index, parent);
  // A cancelled editor leaves profile_index as it was.
  if (dialog.exec() != QDialog::Accepted) return false;
  profile_index = dialog.Rules().ProfileIndex();
  return true;
}
