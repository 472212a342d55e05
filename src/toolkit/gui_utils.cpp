/*
 * Helpers shared by the toolkit: resolving 32-bit colour values against the application palette,
 * the busy cursor, screen and window geometry, moving a widget's look onto its replacement,
 * enabling containers recursively, and measuring and drawing word-wrapped text. Colour values
 * whose top byte is 0x80 refer to palette roles and are looked up through Colour_Resolve. The
 * colour helpers return 24-bit values with the alpha byte cleared, except Colour_Opaque.
 * Text_WrappedSize and Text_DrawWrapped share one line-placing routine, so a measured size matches
 * the drawn text.
 */
#include "toolkit/gui_utils.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTextEdit>
#include <QTextLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "foundation/graph_utils.h"
#include "toolkit/gui_themed_control.h"
#include "toolkit/gui_themes.h"

std::uint32_t Colour_Resolve(std::uint32_t colour) {
  const QPalette pal = QApplication::palette();
  // The default marker is first turned into the button face value; any value whose top byte is not
  // 0x80 is then returned unchanged, alpha included.
  if (colour == kx_colour_default) colour = kx_colour_button_face;
  if ((colour & 0xFF000000u) != 0x80000000u) return colour;
  QPalette::ColorRole role = QPalette::Button;
  QPalette::ColorGroup group = QPalette::Active;
  // The low byte picks a palette role in the active group, or in the disabled group for case 17;
  // unlisted bytes fall back to Window, and the result has alpha cleared.
  switch (colour & 0xFFu) {
    case 5:
      role = QPalette::Base;
      break;
    case 6:
      role = QPalette::Shadow;
      break;  // window frame
    case 8:
      role = QPalette::Text;
      break;  // window text
    case 13:
      role = QPalette::Highlight;
      break;
    case 14:
      role = QPalette::HighlightedText;
      break;
    case 15:
      role = QPalette::Button;
      break;  // button face
    case 16:
      role = QPalette::Mid;
      break;  // button shadow
    case 17:  // grey text
      role = QPalette::Text;
      group = QPalette::Disabled;
      break;
    case 18:
      role = QPalette::ButtonText;
      break;
    case 20:
      role = QPalette::Light;
      break;  // button highlight
    case 21:
      role = QPalette::Dark;
      break;  // dark shadow
    case 23:
      role = QPalette::ToolTipText;
      break;
    case 24:
      role = QPalette::ToolTipBase;
      break;
    case 0:  // scroll bar
    case 4:
      role = QPalette::Window;
      break;  // menu
    case 7:
      role = QPalette::WindowText;
      break;  // menu text
    default:
      role = QPalette::Window;
      break;
  }
  return Theme_FromQColor(pal.color(group, role)) & 0x00FFFFFFu;
}

std::uint32_t Colour_ContrastTo(std::uint32_t colour, std::uint32_t reference,
                                std::int32_t distance) {
  // Both colours are resolved before comparing, so palette references contrast with the real
  // colours they stand for.
  return Colour_Contrast(Colour_Resolve(colour), Colour_Resolve(reference), distance) & 0x00FFFFFFu;
}

std::uint32_t Colour_Opaque(std::uint32_t colour) {
  return (Colour_Resolve(colour) & 0x00FFFFFFu) | 0xFF000000u;
}

std::uint32_t Colour_Edit(bool enabled) {
  // Enabled gives the default marker, which Control_SetEnabled turns back into the palette's own
  // Base colour; disabled gives a window/button-face blend.
  if (enabled) return kx_colour_default;
  return Colour_Blend(Colour_Resolve(kx_colour_window), Colour_Resolve(kx_colour_button_face),
                      0.4) &
         0x00FFFFFFu;
}

namespace {

Qt::CursorShape CurrentOverride() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor ? cursor->shape() : Qt::ArrowCursor;
}

}  // namespace

Qt::CursorShape Cursor_Busy() {
  // The previous shape is returned so the caller can put it back; with an override already set it
  // is replaced, not stacked.
  const Qt::CursorShape previous = CurrentOverride();
  // At most one override is kept, so busy/normal pairs never pile up.
  if (QGuiApplication::overrideCursor())
    QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
  else
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  return previous;
}

Qt::CursorShape Cursor_Normal() {
  const Qt::CursorShape previous = CurrentOverride();
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  return previous;
}

void Cursor_Position(QPoint& out) {
  // Without a primary screen the origin is reported.
  out = QGuiApplication::primaryScreen() ? QCursor::pos() : QPoint(0, 0);
}

void Screen_WorkArea(const QWidget* control, QRect& out) {
  out = QRect();
  QScreen* screen = nullptr;
  if (control) {
    // The screen is chosen by the widget's top-left corner in global coordinates.
    const QPoint top_left = control->mapToGlobal(QPoint(0, 0));
    screen = QGuiApplication::screenAt(top_left);
    if (!screen) {
      // Off every screen: the one whose area lies closest.
      qint64 best = -1;
      for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        // The distance is measured to the nearest edge, in 64 bits so squaring cannot overflow: a
        // point at (-50, 100) and a screen spanning x 0..1919 and y 0..1079 gives dx 50, dy 0, d
        // 2500.
        const qint64 dx = top_left.x() < g.left()    ? g.left() - top_left.x()
                          : top_left.x() > g.right() ? top_left.x() - g.right()
                                                     : 0;
        const qint64 dy = top_left.y() < g.top()      ? g.top() - top_left.y()
                          : top_left.y() > g.bottom() ? top_left.y() - g.bottom()
                                                      : 0;
        const qint64 d = dx * dx + dy * dy;
        if (best < 0 || d < best) {
          best = d;
          screen = s;
        }
      }
    }
  }
  if (!screen) screen = QGuiApplication::primaryScreen();
  // With no screens at all, out stays an empty rect.
  if (screen) out = screen->availableGeometry();
}

void Window_OuterSize(const QWidget* window, QSize& out) {
  out = window ? window->frameGeometry().size() : QSize(0, 0);
}

void Window_FrameSize(const QWidget* window, QSize& out) {
  if (!window) {
    out = QSize(0, 0);
    return;
  }
  // Frame size minus client size leaves what the window frame adds around the client area.
  out = window->frameGeometry().size() - window->geometry().size();
}

namespace {

bool IsContainer(const QWidget* w) {
  const QMetaObject* meta = w->metaObject();
  // The exact meta objects are compared because many controls, such as QLabel, derive from QFrame
  // but are no containers.
  return meta == &QWidget::staticMetaObject || meta == &QFrame::staticMetaObject ||
         qobject_cast<const QGroupBox*>(w) || qobject_cast<const QScrollArea*>(w) ||
         qobject_cast<const kx_themed_panel*>(w);
}

bool IsEditBox(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QTextEdit*>(w);
}

}  // namespace

void Control_SetEnabled(QWidget* control, bool enabled) {
  if (!control) return;
  // A container is not disabled itself; the call recurses into its child widgets, and for a scroll
  // area into its content widget, doing nothing when there is none.
  if (IsContainer(control)) {
    QWidget* host = control;
    if (auto* area = qobject_cast<QScrollArea*>(control)) host = area->widget();
    if (!host) return;
    for (QObject* child : host->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (!w || w->isWindow()) continue;
      // A themed panel's own background follows the panel, it is no child control.
      if (qobject_cast<kx_themed_surface*>(w) && qobject_cast<kx_themed_panel*>(host)) continue;
      Control_SetEnabled(w, enabled);
    }
    return;
  }
  control->setEnabled(enabled);
  // Edit boxes get the same Base colour in every palette group, so the background does not depend
  // on the group Qt picks; enabling restores the application's active Base.
  if (IsEditBox(control)) {
    QPalette pal = control->palette();
    const QPalette app = QApplication::palette(control);
    const std::uint32_t back = Colour_Edit(enabled);
    const QColor colour = back == kx_colour_default ? app.color(QPalette::Active, QPalette::Base)
                                                    : Theme_QColor(back | 0xFF000000u);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      pal.setColor(group, QPalette::Base, colour);
    control->setPalette(pal);
  }
}

void Control_CopyLook(QWidget* source, QWidget* target) {
  if (!source || !target || source == target) return;
  QWidget* parent = source->parentWidget();
  // The parent is set first so the copied geometry is in the right coordinate system.
  if (target->parentWidget() != parent) target->setParent(parent);
  target->setGeometry(source->geometry());
  target->setSizePolicy(source->sizePolicy());
  target->setMinimumSize(source->minimumSize());
  target->setMaximumSize(source->maximumSize());
  target->setToolTip(source->toolTip());
  target->setStatusTip(source->statusTip());
  target->setWhatsThis(source->whatsThis());
  target->setObjectName(source->objectName());
  if (source->testAttribute(Qt::WA_SetCursor)) target->setCursor(source->cursor());
  target->setContextMenuPolicy(source->contextMenuPolicy());
  target->addActions(source->actions());
  target->setEnabled(!source->testAttribute(Qt::WA_Disabled));
  if (parent) {
    if (QLayout* layout = parent->layout()) {
      // replaceWidget returns the source's old layout item, which is deleted; the target takes its
      // slot. stackUnder puts the target directly under the source, so it keeps that place once
      // the source is gone.
      if (layout->indexOf(source) >= 0) delete layout->replaceWidget(source, target);
    }
    target->stackUnder(source);
  }
  // The target follows the source in the tab chain only when both take focus and share a window.
  if (source->focusPolicy() != Qt::NoFocus && target->focusPolicy() != Qt::NoFocus &&
      source->window() == target->window())
    QWidget::setTabOrder(source, target);
  // With a parent, isHidden is used because the source reads as not visible while its window is
  // not shown yet, even when it will show.
  target->setVisible(parent ? !source->isHidden() : source->isVisible());
}

namespace {

// Lays the text out in lines of `width`, placed the way Qt places the lines of its own
// word-wrapped text (whole-pixel tops, the font's leading between lines), and returns the
// height and the widest line.
QSizeF LayOutWrapped(QTextLayout& layout, const QFontMetricsF& metrics, qreal width,
                     Qt::LayoutDirection direction) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(direction);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);  // each line is placed by the caller
  layout.setTextOption(option);
  const qreal leading = metrics.leading();
  qreal height = -leading;
  qreal widest = 0;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(std::max<qreal>(0, width));
    height += leading;
    height = std::ceil(height);
    line.setPosition(QPointF(0, height));
    height += line.ascent() + line.descent();  // height() is rounded up per line
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout.endLayout();
  // With no lines the height would be minus the leading, so it is clamped at 0.
  return {widest, std::max<qreal>(0, height)};
}

QString WithLineSeparators(QString text) {
  // Newlines become Unicode line separators, which QTextLayout breaks lines at.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return text;
}

}  // namespace

QSize Text_WrappedSize(const QFont& font, const QString& text, int width) {
  const QFontMetricsF metrics(font);
  // Empty text measures as zero wide and one font line tall.
  if (text.isEmpty()) return QSize(0, static_cast<int>(std::ceil(metrics.height())));
  QTextLayout layout(WithLineSeparators(text), font);
  const QSizeF size = LayOutWrapped(layout, metrics, width, Qt::LeftToRight);
  return QSize(static_cast<int>(std::ceil(size.width())),
               static_cast<int>(std::ceil(size.height())));
}

void Text_DrawWrapped(QPainter& painter, const QRect& box, int flags, const QString& text) {
  if (text.isEmpty()) return;
  const QFont font = painter.font();
  const Qt::LayoutDirection direction = painter.layoutDirection();
  // Layout and metrics use the painter's device so measurement matches its resolution.
  QTextLayout layout(WithLineSeparators(text), font, painter.device());
  const QSizeF size =
      LayOutWrapped(layout, QFontMetricsF(font, painter.device()), box.width(), direction);
  int horizontal = flags & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter);
  // Without AlignAbsolute, right-to-left text swaps left and right alignment; centring and the
  // default stay as given.
  if (!(flags & Qt::AlignAbsolute) && direction == Qt::RightToLeft &&
      horizontal != Qt::AlignHCenter)
    horizontal = horizontal == Qt::AlignRight ? Qt::AlignLeft : Qt::AlignRight;
  qreal top = box.top();
  // Only bottom and vertical-centre alignment move the text; a block taller than the box then
  // starts above its top.
  if (flags & Qt::AlignBottom)
    top += box.height() - size.height();
  else if (flags & Qt::AlignVCenter)
    top += (box.height() - size.height()) / 2;
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    const qreal advance = line.horizontalAdvance();
    qreal left = box.left();
    if (horizontal == Qt::AlignRight)
      left += box.width() - advance;
    else if (horizontal == Qt::AlignHCenter)
      left += (box.width() - advance) / 2;
    // Each line is shifted to its own horizontal offset; its vertical place comes from the
    // position LayOutWrapped gave it plus top.
    line.draw(&painter, QPointF(left, top));
  }
}
