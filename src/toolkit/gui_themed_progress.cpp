/*
 * Draws a horizontal progress bar, with an optional centred percentage, into the themed control's
 * image. SetPosition clamps the value to 0..1, ignores changes of a millionth or less, rebuilds
 * the image and repaints at once, and reports the value as a percentage to assistive technology.
 * Replace swaps another control for one of these, keeping its size hint and look.
 */
#include "toolkit/gui_themed_progress.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "foundation/basic.h"
#include "toolkit/gui_accessible.h"
#include "toolkit/gui_utils.h"

kx_themed_progress::kx_themed_progress(QWidget* parent)
    : kx_themed_graphic_control(parent, std::make_unique<kx_progress_theme>()) {
  // 14 pixels at 96 pixels per inch, scaled to the screen's.
  ProgressTheme().font.height = std::max(1, 14 * logicalDpiY() / 96);
}

kx_themed_progress* kx_themed_progress::Replace(QWidget* control, bool free_old) {
  if (!control) return nullptr;
  auto* progress = new kx_themed_progress(control->parentWidget());
  // The creating flag keeps the reparenting and geometry changes in Control_CopyLook from
  // painting; a single Invalidate follows.
  progress->SetCreating(true);
  progress->SetSizeHint(control->sizeHint());
  Control_CopyLook(control, progress);
  progress->SetCreating(false);
  progress->Invalidate();
  if (free_old) delete control;
  return progress;
}

void kx_themed_progress::SetPosition(double position) {
  // NaN becomes 0 first, because std::clamp lets NaN through, as every comparison with it is
  // false.
  if (std::isnan(position)) position = 0.0;
  position = std::clamp(position, 0.0, 1.0);
  if (std::fabs(position - position_) <= 0.000001) return;
  position_ = position;
  RedrawNow();
  Accessible_ValueChanged(this, position_ * 100.0);
}

QString kx_themed_progress::PercentText() const {
  return QString::fromStdString(Float_Format(position_ * 100.0, 1)) + QLatin1Char('%');
}

void kx_themed_progress::DrawThemed() {
  const kx_progress_theme& theme = ProgressTheme();
  const int W = BufferWidth(), H = BufferHeight();
  buffer_.fill(Qt::transparent);
  QPainter p(&buffer_);
  ThemeRect_Paint(theme.back_colors[0], theme.shape, QRect(0, 0, W, H), p);
  // The fill width is rounded: at W = 200 and position 0.333 it is 66.6, drawn 67 wide. Position 0
  // draws no fill, and with a radius of 4 a 3-pixel fill is widened to 8.
  const int bar = static_cast<int>(std::nearbyint(W * position_));
  // Never narrower than its two rounded ends.
  if (bar > 0)
    ThemeRect_Paint(theme.bar_colors[0], theme.shape,
                    QRect(0, 0, std::max(bar, 2 * theme.shape.radius), H), p);
  if (!show_text) return;
  FontInfo_Apply(theme.font, p);
  const QString text = PercentText();
  const QFontMetrics fm(p.font());
  const int tw = fm.horizontalAdvance(text);
  const int th = fm.height();
  p.setPen(Theme_QColor(theme.font.color));
  // The text box of height th is centred vertically, then the baseline is placed an ascent below
  // its top and one pixel lower.
  p.drawText(QPoint((W - tw) / 2, (H - th) / 2 + 1 + fm.ascent()), text);
}
