/*
 * Provides the lazy off-screen drawing shared by the toolkit's owner-drawn controls, the switch
 * that shows keyboard focus marks, and a themed background surface with a panel built on it. A
 * control marks its image dirty through Invalidate. paintEvent rebuilds the image through the
 * virtual DrawThemed only when it is dirty or its size or pixel ratio no longer match, then blends
 * it onto the widget. BeginUpdate and EndUpdate nest a counter that blocks invalidation and
 * painting, and the last EndUpdate invalidates once. The panel keeps a surface child stretched
 * over its whole rect and lowered beneath the other children.
 */
#include "toolkit/gui_themed_control.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "toolkit/gui_accessible.h"
#include "toolkit/gui_utils.h"

namespace {

// g_cues stays on once set, except after Focus_HideCuesUntilAKey; g_watching keeps a second filter
// from being installed while one is waiting.
bool g_cues = false;
bool g_watching = false;

// Watches the application's key presses until the first one.
class key_watch final : public QObject {
 public:
  explicit key_watch(QObject* parent) : QObject(parent) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // ShortcutOverride is counted too, so a key that a shortcut consumes before any KeyPress is
    // delivered still turns the cues on.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
      // The filter is removed and deleted later, not at once, because it is still inside its own
      // eventFilter; the event is passed on, so the key still reaches its target.
      qApp->removeEventFilter(this);
      g_watching = false;
      deleteLater();
      Focus_ShowCues();
    }
    return QObject::eventFilter(watched, event);
  }
};

void WatchKeys() {
  // Nothing happens while a watcher waits, while cues already show, or before an application
  // object exists; the filter is parented to qApp so it goes away with it.
  if (g_watching || g_cues || !qApp) return;
  g_watching = true;
  qApp->installEventFilter(new key_watch(qApp));
}

}  // namespace

bool Focus_CuesShown() {
  return g_cues;
}

void Focus_HideCuesUntilAKey() {
  g_cues = false;
  WatchKeys();
}

void Focus_ShowCues() {
  // The early return keeps repeated calls from repainting the focused control again.
  if (g_cues) return;
  g_cues = true;
  // The control that has the focus now shows its mark at once.
  QWidget* w = QApplication::focusWidget();
  // Themed controls need Invalidate rather than update, because their image is rebuilt only when
  // dirty; scroll areas paint in their viewport.
  if (auto* control = qobject_cast<kx_themed_graphic_control*>(w))
    control->Invalidate();
  else if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
    area->viewport()->update();
  else if (w)
    w->update();
}

kx_themed_graphic_control::kx_themed_graphic_control(QWidget* parent,
                                                     std::unique_ptr<kx_basic_theme> theme)
    : QWidget(parent), theme_(theme ? std::move(theme) : std::make_unique<kx_basic_theme>()) {
  // The creating count makes paintEvent skip any paint requested while the constructor runs.
  SetCreating(true);
  Accessible_Install();
  WatchKeys();
  theme_->on_change = [this](kx_basic_theme&) { ThemeChanged(); };
  // Everything on screen comes from the image: no background fill, transparent pixels
  // show the parent.
  setAutoFillBackground(false);
  SetCreating(false);
}

kx_themed_graphic_control::~kx_themed_graphic_control() {
  // Raising the lock makes later Invalidate calls do nothing, and clearing the callback keeps
  // theme changes from reaching a control being destroyed.
  ++update_lock_;
  theme_->on_change = nullptr;
}

void kx_themed_graphic_control::SetTheme(const kx_basic_theme& theme) {
  theme_->Assign(theme);
  Invalidate();
}

void kx_themed_graphic_control::ThemeChanged() {
  Invalidate();
}

void kx_themed_graphic_control::Invalidate() {
  if (update_lock_ > 0) return;
  dirty_ = true;
  update();
}

void kx_themed_graphic_control::BeginUpdate() {
  ++update_lock_;
}

void kx_themed_graphic_control::EndUpdate() {
  // An unmatched EndUpdate is ignored, and only the outermost pair repaints: Begin, Begin, End
  // leaves the lock at 1 and does nothing; the next End drops it to 0 and invalidates.
  if (update_lock_ > 0 && --update_lock_ == 0) Invalidate();
}

void kx_themed_graphic_control::RedrawNow() {
  RedrawBuffer();
  repaint();
}

void kx_themed_graphic_control::RedrawBuffer(qreal pixel_ratio) {
  dirty_ = false;
  buffer_width_ = width();
  buffer_height_ = height();
  if (pixel_ratio <= 0) pixel_ratio = devicePixelRatioF();
  // Device pixels round up: a 101-pixel-wide control at ratio 1.5 gets a 152-pixel-wide image. The
  // image is reallocated only when that size or the ratio changes, and a zero size gives a null
  // image.
  const QSize pixels(static_cast<int>(std::ceil(buffer_width_ * pixel_ratio)),
                     static_cast<int>(std::ceil(buffer_height_ * pixel_ratio)));
  if (buffer_.size() != pixels || buffer_.devicePixelRatio() != pixel_ratio) {
    buffer_ = pixels.isEmpty() ? QImage() : QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    buffer_.setDevicePixelRatio(pixel_ratio);
  }
  // With a null image nothing is drawn and the redraw count does not grow, though the dirty mark
  // was already cleared.
  if (buffer_.isNull()) return;
  DrawThemed();
  ++redraw_count_;
  if (on_after_draw) on_after_draw(*this);
}

void kx_themed_graphic_control::DrawThemed() {
  buffer_.fill(Qt::transparent);
}

void kx_themed_graphic_control::paintEvent(QPaintEvent*) {
  // Paints while locked or being made are dropped without clearing dirty_, so the first paint
  // afterwards rebuilds the image.
  if (update_lock_ > 0 || IsCreating()) return;
  QPainter painter(this);
  // The target decides the pixel ratio: a screen, or an image that a widget renders into.
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
  if (dirty_ || buffer_width_ != width() || buffer_height_ != height() ||
      (!buffer_.isNull() && buffer_.devicePixelRatio() != ratio))
    RedrawBuffer(ratio);
  if (!buffer_.isNull()) painter.drawImage(0, 0, buffer_);
}

void kx_themed_graphic_control::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // paintEvent checks the size as well; this only makes sure a repaint is asked for.
  if (!dirty_ && (width() != buffer_width_ || height() != buffer_height_)) Invalidate();
}

void kx_themed_graphic_control::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) Invalidate();
  QWidget::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------

kx_themed_surface::kx_themed_surface(QWidget* parent, std::unique_ptr<kx_panel_theme> theme)
    : kx_themed_graphic_control(parent,
                                theme ? std::move(theme) : std::make_unique<kx_panel_theme>()) {
  // Corners are squared because the surface fills its whole panel.
  Shape_SetCorners(PanelTheme().shape, kx_corner_square);
}

void kx_themed_surface::DrawThemed() {
  // Grown by a pixel on every side: the outline falls outside, the fill covers everything.
  // Cleared first, so that a theme with see-through colours does not pile up on redraws.
  buffer_.fill(Qt::transparent);
  QPainter painter(&buffer_);
  const kx_panel_theme& theme = PanelTheme();
  ThemeRect_Paint(theme.colors, theme.shape, QRect(-1, -1, BufferWidth() + 2, BufferHeight() + 2),
                  painter);
}

// ---------------------------------------------------------------------------------------------

kx_themed_panel::kx_themed_panel(QWidget* parent)
    : QWidget(parent), surface_(new kx_themed_surface(this)) {
  Accessible_Install();
  setContentsMargins(0, 0, 0, 0);
  surface_->setGeometry(rect());
  surface_->lower();
}

void kx_themed_panel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  surface_->setGeometry(rect());
}

void kx_themed_panel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) surface_->setEnabled(isEnabled());
}

kx_themed_panel* kx_themed_panel::Replace(QWidget* control, bool free_old) {
  if (!control) return nullptr;
  auto* panel = new kx_themed_panel(control->parentWidget());
  panel->setFocusPolicy(control->focusPolicy());
  Control_CopyLook(control, panel);
  if (control->testAttribute(Qt::WA_SetFont)) panel->setFont(control->font());
  // The children move over: a layout takes its widgets along, the rest one by one.
  if (QLayout* layout = control->layout()) panel->setLayout(layout);
  // The child list is copied first because setParent changes it while the loop runs.
  const QObjectList children = control->children();
  for (QObject* child : children) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow()) continue;
    // Visibility and geometry are read before setParent, since reparenting hides a widget.
    const bool shown = !w->isHidden();
    const QRect geometry = w->geometry();
    w->setParent(panel);
    w->setGeometry(geometry);
    w->setVisible(shown);
  }
  // Moved children land above the surface in stacking order, so it is lowered again to stay behind
  // all of them.
  panel->surface_->lower();
  // The old control is deleted only after its children have left it; otherwise they would be
  // deleted with it.
  if (free_old) delete control;
  return panel;
}
