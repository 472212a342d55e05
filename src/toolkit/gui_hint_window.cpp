/*
 * Shows a tooltip-like balloon with wrapped text that can hide itself after a set time and
 * announces new text to assistive technology. Without a parent it is a frameless top-level tooltip
 * window; with one it is a plain child widget. Hint_CalcRect measures the text for the window
 * size, and Hint_Show sets the text and geometry, shows the window and restarts the hide timer.
 * Hint_AutoHide hides the window on timeout or on a left click. When the colour is the themed info
 * colour, painting and the window mask follow the tooltip style; otherwise it paints a flat fill
 * with a raised edge.
 */
#include "toolkit/gui_hint_window.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "toolkit/gui_accessible.h"
#include "toolkit/gui_themes.h"
#include "toolkit/gui_utils.h"

namespace {

// Upper bound for the hide interval; times 1000 it still fits an int millisecond interval.
constexpr int kMaxHideSeconds = 864000;

QString Q(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Falls back to the primary screen, then to a fixed 1024 by 768 rectangle if there is no screen at
// all.
QRect ScreenOf(const QWidget* w) {
  QScreen* s = w->screen();
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

// Shared by every hint window: while one Hint_Show runs, any nested Hint_Show on any hint returns
// at once.
bool kx_hint_window::activating_ = false;

// Alignment 1 is right, 2 is centre, anything else left; right-to-left swaps left and right, and
// AlignAbsolute stops the painter swapping them back. Example: 0 with RightToLeft gives
// AlignRight.
int Hint_TextFlags(int alignment, Qt::LayoutDirection direction) {
  int h = alignment == 1 ? Qt::AlignRight : alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
  if (direction == Qt::RightToLeft && h != Qt::AlignHCenter)
    h = h == Qt::AlignLeft ? Qt::AlignRight : Qt::AlignLeft;
  return h | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextWordWrap;
}

// A parent makes it a child widget; without one it is a frameless tooltip window.
kx_hint_window::kx_hint_window(QWidget* parent)
    : QWidget(parent, parent ? Qt::Widget : Qt::ToolTip | Qt::FramelessWindowHint),
      hide_timer_(new QTimer(this)),
      colour_(kx_colour_info_back) {
  Accessible_Install();
  // Showing the hint leaves keyboard focus where it was.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setPalette(QToolTip::palette());
  setFont(QToolTip::font());
  setWindowTitle(QStringLiteral("Info"));
  resize(25, 25);
  hide_timer_->setInterval(hide_interval_ * 1000);
  hide_timer_->setTimerType(Qt::PreciseTimer);  // a restart gives the full time again
  connect(hide_timer_, &QTimer::timeout, this, &kx_hint_window::Hint_AutoHide);
}

kx_hint_window::~kx_hint_window() = default;

void kx_hint_window::SetColour(std::uint32_t colour) {
  colour_ = colour;
  Hint_UpdateShape();
  update();
}

bool kx_hint_window::ThemedLook() const {
  // Themed when the colour is the info or default constant, or when its low 24 bits equal the
  // resolved info colour, whatever the top byte.
  return colour_ == kx_colour_info_back || colour_ == kx_colour_default ||
         (colour_ & 0xFFFFFFu) == Colour_Resolve(kx_colour_info_back);
}

void kx_hint_window::Hint_SetHideInterval(int seconds) {
  // Zero turns auto-hide off; the next line also switches it on for any positive value.
  hide_interval_ = std::clamp(seconds, 0, kMaxHideSeconds);
  hide_timer_->setInterval(hide_interval_ * 1000);
  Hint_SetAutoHide(hide_interval_ > 0);
}

void kx_hint_window::Hint_SetAutoHide(bool on) {
  auto_hide_ = on;
  // Turning it on starts nothing; the next Hint_Show starts the timer.
  if (!on) hide_timer_->stop();
}

QRect kx_hint_window::Hint_CalcRect(int max_width, const std::string& text) const {
  const QRect screen = ScreenOf(this);
  // Without a usable width the text may span the screen less 20 pixels.
  if (max_width < 1) max_width = screen.width() - 20;
  const QRect start(0, 0, max_width, screen.height() - 20);
  if (text.empty()) return start;
  // A word too long for a line (a path) is broken inside, so the width stays within bounds.
  const QSize measured = Text_WrappedSize(font(), Q(text), max_width);
  // The extra 20 pixels are the 10-pixel margin on each side that paintEvent takes off again.
  return QRect(0, 0, measured.width() + 20, measured.height() + 20);
}

void kx_hint_window::Hint_Show(const QRect& rect, const std::string& text) {
  if (activating_) return;
  activating_ = true;
  // Only a visible hint whose text changed needs an explicit repaint; a newly shown one paints
  // anyway.
  const bool repaint_needed = isVisible() && text != text_;
  // News is read out as it appears; the same text shown again (refitted) is no news.
  const bool news = !isVisible() || text != text_;
  text_ = text;
  setWindowTitle(Q(text));
  setGeometry(rect);
  show();
  raise();
  // Stopping first makes the start below run the full interval again.
  hide_timer_->stop();
  if (auto_hide_) hide_timer_->start();
  if (repaint_needed) update();
  if (news) {
    Accessible_NameChanged(this);
    Accessible_Alert(this);
  }
  activating_ = false;
}

void kx_hint_window::Hint_AutoHide() {
  hide_timer_->stop();
  hide();
}

void kx_hint_window::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // Only a left button released inside the balloon dismisses it.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    Hint_AutoHide();
}

void kx_hint_window::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The style's mask depends on the size, so it is recomputed after each resize.
  Hint_UpdateShape();
}

void kx_hint_window::Hint_UpdateShape() {
  // Only the tooltip look has an outline of its own (rounded on some styles).
  if (!ThemedLook()) return;
  QStyleOptionFrame option;
  option.initFrom(this);
  QStyleHintReturnMask mask;
  if (style()->styleHint(QStyle::SH_ToolTip_Mask, &option, this, &mask)) setMask(mask.region);
}

void kx_hint_window::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = rect();
  const int flags = Hint_TextFlags(alignment, layoutDirection());
  p.setLayoutDirection(layoutDirection());
  const QPalette pal = palette();
  if (ThemedLook()) {
    QStyleOptionFrame option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelTipLabel, &option, &p, this);
    // Same 10-pixel margin that Hint_CalcRect allowed for.
    r.adjust(10, 10, -10, -10);
    p.setPen(pal.color(QPalette::ToolTipText));
    Text_DrawWrapped(p, r, flags, Q(text_));
    return;
  }
  // Custom colours are filled flat instead of using the style's tooltip panel.
  const QColor back = Theme_QColor(Colour_Opaque(colour_));
  p.fillRect(r, back);
  // A raised 1-pixel edge: light on the top and left, dark on the bottom and right.
  p.setPen(pal.color(QPalette::Light));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(pal.color(QPalette::Dark));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  r.adjust(10, 10, -10, -10);
  p.setPen(pal.color(QPalette::ToolTipText));
  Text_DrawWrapped(p, r, flags, Q(text_));
}
