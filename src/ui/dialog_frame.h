#pragma once
// What the program's dialogs share: their plain push buttons become themed buttons, Enter
// presses the default button (or the focused one) and Escape the cancel button, Space
// presses a focused themed button, and "exit" handlers run when a field loses the focus, also
// when a button takes the focus before it acts (so a field being edited commits its value).
#include <QDialog>
#include <QPointer>
#include <functional>
#include <initializer_list>
#include <map>

class QPushButton;
class kx_themed_button;
class kx_themed_panel;
class kx_button_theme;

// The look of the dialogs' buttons: the program's button style with rounded corners.
void Dialog_ButtonTheme(kx_button_theme& theme);

class kx_dialog : public QDialog {
  Q_OBJECT

 public:
  explicit kx_dialog(QWidget* parent);

  // Moves the focus to `target` first, so that the field that had it runs its exit handler.
  void TakeFocus(QWidget* target);

 protected:
  // Puts a themed button with the dialogs' look where a plain one was; the caption's font
  // (bold for a main button) carries over.
  kx_themed_button* ThemeButton(QPushButton* plain);
  // Puts a themed panel with the program's panel look where a plain one was.
  kx_themed_panel* ThemePanel(QWidget* plain);
  void SetDefaultButton(kx_themed_button* button);
  void SetCancelButton(kx_themed_button* button);
  // The tab order, in the order given.
  static void SetTabOrder(std::initializer_list<QWidget*> widgets);
  // Runs `handler` whenever `field` loses the focus.
  void OnExit(QWidget* field, std::function<void()> handler);

  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<kx_themed_button> default_button_;
  QPointer<kx_themed_button> cancel_button_;
  std::map<QObject*, std::function<void()>> exit_handlers_;
  QObject* last_exit_ = nullptr;
};
