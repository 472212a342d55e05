/*
 * Gives the dialogs a shared frame: a pixel-sized font, a fixed-size window, themed buttons and
 * panels in place of plain ones, Enter, Space and Escape routed to themed buttons, and per-field
 * exit handlers. Exit handlers run from the FocusOut event filter, or from TakeFocus when the
 * focus change produced no such event. last_exit_ tells these two cases apart, so a handler runs
 * once per change.
 */
#include "ui/dialog_frame.h"

#include <QKeyEvent>
#include <QPushButton>

#include "toolkit/gui_themed_button.h"
#include "toolkit/gui_themed_control.h"

void Dialog_ButtonTheme(kx_button_theme& theme) {
  theme.SetStyle(2);
  Shape_SetCorners(theme.shape, kx_corner_round);
  theme.shape.radius = 3;
}

kx_dialog::kx_dialog(QWidget* parent) : QDialog(parent) {
  // The forms place their controls at fixed pixel positions: text must measure the same on
  // every desktop (Arial is matched by the metric-compatible Liberation Sans).
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(12);
  setFont(font);
  setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) &
                 ~Qt::WindowContextHelpButtonHint);
}

kx_themed_button* kx_dialog::ThemeButton(QPushButton* plain) {
  // The font that Replace carried over is saved here, because SetTheme with a fresh look would
  // otherwise drop it.
  kx_themed_button* button = kx_themed_button::Replace(plain, true);
  const kx_font_info font = button->ButtonTheme().font;
  kx_button_theme look;
  Dialog_ButtonTheme(look);
  look.font = font;
  button->SetTheme(look);
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

kx_themed_panel* kx_dialog::ThemePanel(QWidget* plain) {
  kx_themed_panel* panel = kx_themed_panel::Replace(plain, true);
  kx_panel_theme look;
  look.SetStyle(2);
  panel->SetTheme(look);
  return panel;
}

void kx_dialog::SetDefaultButton(kx_themed_button* button) {
  default_button_ = button;
}

void kx_dialog::SetCancelButton(kx_themed_button* button) {
  cancel_button_ = button;
}

void kx_dialog::SetTabOrder(std::initializer_list<QWidget*> widgets) {
  QWidget* previous = nullptr;
  for (QWidget* w : widgets) {
    if (previous != nullptr) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

void kx_dialog::OnExit(QWidget* field, std::function<void()> handler) {
  exit_handlers_[field] = std::move(handler);
  field->installEventFilter(this);
}

void kx_dialog::TakeFocus(QWidget* target) {
  QWidget* had = focusWidget();
  // Cleared first, so that a FocusOut delivered during setFocus marks the old field as handled. If
  // no FocusOut comes, the handler runs below instead.
  last_exit_ = nullptr;
  target->setFocus(Qt::OtherFocusReason);
  // A window that is not active gets no focus events: run the exit handler here then.
  if (had != nullptr && had != target && last_exit_ != had) {
    const auto it = exit_handlers_.find(had);
    if (it != exit_handlers_.end()) it->second();
  }
}

bool kx_dialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    const auto it = exit_handlers_.find(watched);
    if (it != exit_handlers_.end()) {
      last_exit_ = watched;
      it->second();
    }
  }
  return QDialog::eventFilter(watched, event);
}

void kx_dialog::keyPressEvent(QKeyEvent* event) {
  // Any modifier other than Shift or keypad, such as Ctrl or Alt, leaves the key to QDialog's
  // default handling.
  if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
    QDialog::keyPressEvent(event);
    return;
  }
  auto* focused = qobject_cast<kx_themed_button*>(focusWidget());
  kx_themed_button* target = nullptr;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter presses the focused themed button if there is one, else the default button. data()
      // is null once that button has been deleted.
      target = focused != nullptr ? focused : default_button_.data();
      break;
    case Qt::Key_Space:
      target = focused;
      break;
    case Qt::Key_Escape:
      target = cancel_button_.data();
      break;
    default:
      break;
  }
  if (target != nullptr) {
    // The key is consumed even when the target is disabled or hidden, so QDialog does not act on
    // it either.
    if (target->isEnabled() && target->isVisible()) Q_EMIT target->clicked();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
