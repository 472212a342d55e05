#pragma once
// The program's message dialog, its information balloon and the small dialog and control
// helpers its windows share. Texts are UTF-8 std::string; widgets are Qt's.
#include <QDialog>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/kest_variants_value.h"
#include "foundation/msg_dlg.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPainter;
class QPushButton;
class QTimer;
class QWidget;
class kx_hint_window;
namespace Ui {
class frmMsgDlg;
}

// ---- Message dialog ----

// n pixels at 96 pixels per inch at `ppi`: max(1, n * ppi / 96), truncated.
int MsgForm_Scaled(int n, int ppi);
// The pixels per inch the dialog lays out with: the main window's screen (logical), unless
// MsgForm_SetPpi gave one (0 goes back to the screen's).
int MsgForm_Ppi();
void MsgForm_SetPpi(int ppi);
// The window the dialog centres on; without one, the active window, else the primary screen.
void MsgForm_SetMainWindow(QWidget* window);
// Real milliseconds between two countdown steps (each counts 100 ms off the time left);
// tests shorten it. 0 or less restores 100.
void MsgForm_SetCountdownInterval(int ms);
// What plays a kind's system sound when a request has `beep`; nullptr restores
// MsgForm_PlayKindSound.
void MsgForm_SetKindSound(void (*play)(int kind));
// The sound-theme event of kinds 1-4 ("dialog-information", "dialog-warning", "dialog-error",
// "dialog-question") through libcanberra; kinds 0 and 5 have none.
void MsgForm_PlayKindSound(int kind);

// Paints icon `kind` (0-5: green, information, warning, error, question, purple) into `box`
// as vector art, so it is sharp at every pixel ratio.
void MsgIcon_Paint(QPainter& painter, const QRectF& box, int kind);
// The 64 x 64 icon as a picture with alpha at a pixel ratio.
QImage MsgIcon_Image(int kind, qreal pixel_ratio = 1.0);

// The themed message box for one request: laid out at construction, shown modally by the
// installed host. Only a button press writes into the request (MsgDlg_Click); any other way
// of closing leaves the preset result.
class TfrmMsgDlg final : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmMsgDlg(msg_dlg_rec& request, QWidget* parent = nullptr);
  ~TfrmMsgDlg() override;

  const msg_dlg_rec& Request() const { return request_; }
  QWidget* IconImage() const { return imgIcon_; }
  QWidget* MessageBox() const { return memMessage_; }
  QWidget* DontShowPanel() const;
  QCheckBox* DontShowCheck() const;
  const std::vector<QPushButton*>& Buttons() const { return buttons_; }
  QPushButton* FocusButton() const { return focus_button_; }
  QTimer* CountdownTimer() const { return countdown_timer_; }
  int RemainingMs() const { return remaining_ms_; }
  int ButtonsTop() const { return buttons_top_; }
  // Width used to centre the button row and size the window: gaps of scaled(20) counted.
  int RowWidth() const { return row_width_; }
  // The window's outer rectangle from the layout (frame included), centred and kept inside
  // the work area.
  QRect WindowRect() const { return window_rect_; }

  // One countdown step: 100 ms off, caption updated, the preset button pressed at 0.
  void CountdownStep();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Layout();
  void ButtonClick(QPushButton* button);

  msg_dlg_rec& request_;
  std::unique_ptr<Ui::frmMsgDlg> ui_;
  QWidget* imgIcon_ = nullptr;
  QWidget* memMessage_ = nullptr;
  std::vector<QPushButton*> buttons_;
  QPushButton* focus_button_ = nullptr;
  QTimer* countdown_timer_ = nullptr;
  int remaining_ms_ = 0;
  int buttons_top_ = 0;
  int row_width_ = 0;
  QRect window_rect_;
  bool shown_once_ = false;
};

// Shows every request in a TfrmMsgDlg, modally.
class msg_form_host final : public msg_dlg_host {
 public:
  void Execute(msg_dlg_rec& request) override;
};

// The GUI's host, for msg_dlg_host_guard or MsgDlg_SetHost.
msg_dlg_host& MsgForm_Host();
// Makes the dialog the program's message host (every Msg_* call shows it).
void MsgForm_Install();
// The dialog being shown right now, or nullptr.
TfrmMsgDlg* MsgForm_Current();
// Called once as each dialog shows, before its modal loop runs (tests answer dialogs with
// it); an empty function removes it.
void MsgForm_SetShowHook(std::function<void(TfrmMsgDlg&)> hook);

// ---- Information balloon ----

// create: the balloon, made (without a parent) when there is none yet; nullptr only when it
// could not be made. Without create: releases the balloon (destroyed once the event loop
// runs again) and returns nullptr.
kx_hint_window* Balloon_Get(bool create);
// The rectangle (at 0, 0) the balloon needs for the text: wrapped at half the screen's
// width but at most 800 pixels, plus 20 pixels each way.
QRect Balloon_CalcRect(const std::string& text);
// Shows the text in a balloon inside `control` (or on the screen without one) at x, y of its
// client area. x_mode 1 centres it across the control, 2 makes it end at x, anything else
// starts it at x; y_mode likewise. It hides after hide_seconds (0: stays until clicked or
// Balloon_Hide). An empty text does nothing at all.
void Balloon_Show(const std::string& text, QWidget* control, int x, int y, int x_mode, int y_mode,
                  int hide_seconds);
// Releases the balloon; the next Balloon_Show makes a new one.
void Balloon_Hide();

// ---- File and folder choosers ----

// The open dialog for several existing files. `path` names the file to preselect and, through
// its folder (resolved against the documents folder), where the dialog starts. `filter` is
// "Caption|*.a;*.b|Caption|*.*" (a text without "|" is taken as Qt's own filter form) and
// `filter_index` counts its pairs from 1. On confirm the chosen files come back in a fixed
// order (Dlg_FixFileOrder), `path` becomes the first of them and `filter_index` the filter in
// use; on cancel the list is empty and both stay as they were.
std::vector<std::string> Dlg_OpenFiles(const std::string& title, std::string& path,
                                       const std::string& filter, int& filter_index);
// Open dialogs list the focused file first: the order is put back so that a selection
// made in either direction comes out in name order (ASCII case ignored). Two names are
// sorted; with three or more the first moves to the end when that leaves the list ascending
// or descending; one name stays.
void Dlg_FixFileOrder(std::vector<std::string>& files);
// "Caption|*.a;*.b|..." as Qt name filters ("Caption (*.a *.b)"), one per pair.
std::vector<std::string> Dlg_FilterToQt(const std::string& filter);

// The folder chooser. `folder` is first replaced by the folder it resolves to (documents
// folder for an empty text, nearest existing parent for a missing one; ending with "/") and
// keeps that even on cancel; on confirm it becomes the chosen folder (ending with "/") and
// the result is true.
bool Dlg_SelectFolder(const std::string& title, std::string& folder);

// ---- Windows ----

// Gives the window an outer size (frame included) of width x height, cut to its monitor's
// work area and centred in it (screenshot sizes).
void Wnd_SetSize(QWidget* window, int width, int height);

// ---- Edit fields ----

// Sets an input mask written in the classic "99\:99;1;0" notation: 9 an optional digit, 0 a
// required digit, # a digit or sign, L/l a letter, A/a a letter or digit, C/c any character
// (upper case required, lower case optional), > and < case conversion, "\" a literal; after
// ";" the literal-saving flag (literals are always kept) and the blank character (default
// "_"). An empty mask removes it.
void Edit_SetMask(QLineEdit* edit, std::string_view mask);
// The same conversion alone, as Qt's inputMask text ("" for an empty mask).
std::string Edit_MaskToQt(std::string_view mask);
// Removes any input mask and shows the value in decimal.
void Edit_SetInt(QLineEdit* edit, std::int64_t value);
// The leading sign and digits of the text as a number; `def` when there are none or they do
// not form a 64-bit number ("12ab" gives 12, " 5" and "-" give def).
std::int64_t Edit_GetInt(const QLineEdit* edit, std::int64_t def);
// A clock-time edit: format 0 "hh:mm", 1 "hh:mm:ss", 2 "hh:mm:ss.mmm" each with its mask
// (unfilled places show "0"), any other format without a mask; then the time as text.
void Edit_SetTime(QLineEdit* edit, int format, double seconds);
// The edit's time in seconds (unfilled places of a mask count as 0); `def` when it does not
// read. Masked time edits must be read through this: with "0" as the blank character, Qt's
// text() drops the zeros.
double Edit_GetTime(const QLineEdit* edit, double def);

// ---- Combo boxes ----

// Fills a drop-down list: with free text entry when editable, fixed otherwise; as many rows
// shown as there are values; the first entry selected when there is one. Integers in
// decimal, reals with "." and at most 15 decimals, booleans as "True"/"False".
void Combo_Fill(QComboBox* combo, const std::vector<kest_value>& values, bool editable);
void Combo_Fill(QComboBox* combo, std::span<const std::int32_t> values, bool editable);
void Combo_Fill(QComboBox* combo, const std::vector<std::string>& values, bool editable);

// ---- Sound ----

// Plays a sound file through the desktop's sound system without waiting; a new sound ends the
// one still playing. With event sounds switched off on the desktop, without a sound system or
// without a readable file nothing is heard and nothing reported. An empty name stops the sound
// that is playing.
void Sound_Play(const std::string& file);
// The end-of-batch chime: the sound theme's "complete", else `fallback_file` (our own chime),
// on the same terms.
void Sound_PlayChime(const std::string& fallback_file);
