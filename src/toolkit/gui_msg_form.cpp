// The message dialog: layout, buttons, the "Don't show this message again" box, the
// countdown, the kinds' icons and sounds, and the host that shows it for every request.
#include "toolkit/gui_msg_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "foundation/basic.h"
#include "foundation/graph_utils.h"
#include "foundation/platform/event_sound.h"
#include "toolkit/gui_accessible.h"
#include "toolkit/gui_hint_window.h"
#include "toolkit/gui_themes.h"
#include "toolkit/gui_utils.h"
#include "ui_gui_msg_form.h"

namespace {

// Each countdown tick subtracts this step, whatever the timer interval is. It is also the default
// interval.
constexpr int kCountdownStepMs = 100;
constexpr int kIconSize = 64;

// 0 means that MsgForm_Ppi reads the screen.
int g_ppi = 0;
int g_countdown_interval = kCountdownStepMs;
// QPointer, so a destroyed window reads as null.
QPointer<QWidget> g_main_window;
// The dialog whose exec() is running now; a QPointer, so it reads as null once that dialog is
// gone.
QPointer<TfrmMsgDlg> g_current;
// When set, this replaces MsgForm_PlayKindSound for dialogs that ask for a beep.
void (*g_kind_sound)(int) = nullptr;
std::function<void(TfrmMsgDlg&)> g_show_hook;

// The explicit length means the view need not end in a null character.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The registered window comes first, then the active window unless that is itself a message
// dialog, so a dialog is never centred over another dialog.
QWidget* MainWindow() {
  if (g_main_window) return g_main_window;
  QWidget* active = QApplication::activeWindow();
  return active && !qobject_cast<TfrmMsgDlg*>(active) ? active : nullptr;
}

// Falls back to the primary screen, which may still be null; callers check for that.
QScreen* MainScreen() {
  if (QWidget* w = MainWindow())
    if (QScreen* s = w->screen()) return s;
  return QGuiApplication::primaryScreen();
}

// kx_rect keeps right and bottom as left + width and top + height: QRect(10, 20, 100, 50) becomes
// (10, 20, 110, 70). FromKx is the inverse.
kx_rect ToKx(const QRect& r) {
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QRect FromKx(const kx_rect& r) {
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// A fixed face and size, whatever the application font is.
QFont MessageFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(10);
  return font;
}

// The message: read-only wrapped text without a border on the form's colour, 10 pixels in
// from every side, drawn the way it was measured (a word too long for a line, such as a
// path, is broken inside).
class msg_text_box final : public QWidget {
 public:
  msg_text_box(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("memMessage"));
    // Painted by hand: a screen reader learns the text from here.
    Accessible_Describe(this, QAccessible::StaticText, text);
  }
  const QString& Text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    // The 10-pixel inset on each side matches the 20 that Layout adds to the measured text size.
    p.setPen(palette().color(QPalette::WindowText));
    Text_DrawWrapped(p, rect().adjusted(10, 10, -10, -10), Qt::AlignLeft | Qt::AlignTop, text_);
  }

 private:
  QString text_;
};

class msg_icon final : public QWidget {
 public:
  // The kind is clamped for the description, so 9 is described as the last name and -1 as the
  // first.
  msg_icon(int kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    setObjectName(QStringLiteral("imgIcon"));
    static const char* const kNames[] = {"Success", "Information", "Warning",
                                         "Error",   "Question",    "Note"};
    Accessible_Describe(this, QAccessible::Graphic,
                        QString::fromLatin1(kNames[std::clamp(kind, 0, 5)]));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    MsgIcon_Paint(p, QRectF(0, 0, width(), height()), kind_);
  }

 private:
  int kind_;
};

}  // namespace

// The 64-bit product cannot overflow, and the result is at least 1, so even 0 scales to 1. For
// example, 20 at 144 ppi gives 30.
int MsgForm_Scaled(int n, int ppi) {
  return std::max(1, static_cast<int>(static_cast<std::int64_t>(n) * ppi / 96));
}

// A value set with MsgForm_SetPpi wins; otherwise the screen's logical dots per inch are rounded
// and kept at least 1, and without a screen the value is 96.
int MsgForm_Ppi() {
  if (g_ppi > 0) return g_ppi;
  QScreen* screen = MainScreen();
  return screen ? std::max(1, static_cast<int>(std::lround(screen->logicalDotsPerInch()))) : 96;
}

void MsgForm_SetPpi(int ppi) {
  // A negative value becomes 0, which hands the choice back to the screen.
  g_ppi = std::max(0, ppi);
}

void MsgForm_SetMainWindow(QWidget* window) {
  g_main_window = window;
}

void MsgForm_SetCountdownInterval(int ms) {
  // A value of 0 or below restores the default step.
  g_countdown_interval = ms > 0 ? ms : kCountdownStepMs;
}

void MsgForm_SetKindSound(void (*play)(int kind)) {
  g_kind_sound = play;
}

void MsgForm_PlayKindSound(int kind) {
  static const char* const kEvents[] = {nullptr,        "dialog-information", "dialog-warning",
                                        "dialog-error", "dialog-question",    nullptr};
  // Kinds 0 and 5, and any kind outside 0 … 5, play nothing.
  if (kind < 0 || kind > 5 || !kEvents[kind]) return;
  Sound_PlayEvent(kEvents[kind]);
}

// ---- Icons ----

namespace {

struct icon_colours {
  QColor light, dark, edge, symbol;
};

// Indexed by kind, in the same order as the names in msg_icon. Light and dark run from the top to
// the bottom of the body; kind 2 draws a dark symbol on its light body.
const icon_colours kIconColours[6] = {
    {QColor(0x7E, 0xD3, 0x7F), QColor(0x2E, 0x8B, 0x36), QColor(0x1F, 0x6B, 0x27), Qt::white},
    {QColor(0x6C, 0xB2, 0xF5), QColor(0x18, 0x60, 0xC8), QColor(0x10, 0x48, 0x9A), Qt::white},
    {QColor(0xFF, 0xDD, 0x5C), QColor(0xF2, 0xA0, 0x0C), QColor(0xB8, 0x76, 0x00),
     QColor(0x3D, 0x2C, 0x00)},
    {QColor(0xFF, 0x7A, 0x70), QColor(0xD3, 0x22, 0x1E), QColor(0x9E, 0x14, 0x12), Qt::white},
    {QColor(0xFF, 0xBE, 0x5C), QColor(0xF0, 0x7C, 0x00), QColor(0xB5, 0x5A, 0x00), Qt::white},
    {QColor(0xC3, 0x7C, 0xE0), QColor(0x7B, 0x2F, 0xA8), QColor(0x5A, 0x1E, 0x80), Qt::white},
};

// A vertical gradient between the two y positions, in the 64-unit icon space.
QLinearGradient Body(const icon_colours& c, qreal top, qreal bottom) {
  QLinearGradient g(QPointF(0, top), QPointF(0, bottom));
  g.setColorAt(0, c.light);
  g.setColorAt(1, c.dark);
  return g;
}

// A disc with a soft shadow, a gradient body, a darker rim and a gloss on its upper half.
void Disc(QPainter& p, const icon_colours& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 38));
  // The shadow is 1.5 units lower and half a unit wider than the body, so it shows only below and
  // around it.
  p.drawEllipse(QPointF(32, 33.5), 29, 29);
  p.setBrush(Body(c, 3, 61));
  p.setPen(QPen(c.edge, 1.5));
  p.drawEllipse(QPointF(32, 32), 28.5, 28.5);
  QLinearGradient gloss(QPointF(0, 5), QPointF(0, 32));
  gloss.setColorAt(0, QColor(255, 255, 255, 110));
  gloss.setColorAt(1, QColor(255, 255, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(gloss);
  p.drawEllipse(QRectF(10, 5, 44, 28));
}

QPen Stroke(const QColor& colour, qreal width) {
  return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A rounded triangle: a shadow shifted 1.5 down, the edge stroke at 7.5, then the dark stroke at 5
// over it, so 1.25 units of edge show outside. After that comes a fill without pen, and last a
// smaller gloss triangle in the upper part.
void Triangle(QPainter& p, const icon_colours& c) {
  QPainterPath t;
  t.moveTo(32, 7);
  t.lineTo(59, 55);
  t.lineTo(5, 55);
  t.closeSubpath();
  p.setBrush(QColor(0, 0, 0, 38));
  p.setPen(Stroke(QColor(0, 0, 0, 38), 7));
  p.drawPath(t.translated(0, 1.5));
  // The thick stroke in the body's colours rounds the corners.
  p.setBrush(Body(c, 4, 59));
  p.setPen(Stroke(c.edge, 7.5));
  p.drawPath(t);
  p.setPen(Stroke(c.dark, 5));
  p.drawPath(t);
  p.setPen(Qt::NoPen);
  p.drawPath(t);
  QLinearGradient gloss(QPointF(0, 8), QPointF(0, 40));
  gloss.setColorAt(0, QColor(255, 255, 255, 120));
  gloss.setColorAt(1, QColor(255, 255, 255, 0));
  QPainterPath upper;
  upper.moveTo(32, 9);
  upper.lineTo(46, 34);
  upper.lineTo(18, 34);
  upper.closeSubpath();
  p.setBrush(gloss);
  p.drawPath(upper);
}

// Ten points that alternate between the outer and inner radius, 36 degrees apart, starting
// straight up, which makes a five-pointed star.
void Star(QPainter& p, QPointF centre, qreal outer, qreal inner) {
  QPolygonF star;
  for (int i = 0; i < 10; ++i) {
    const qreal r = i % 2 ? inner : outer;
    const qreal a = -M_PI / 2 + i * M_PI / 5;
    star << QPointF(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
  }
  p.drawPolygon(star);
}

}  // namespace

// save and restore leave the caller's painter state unchanged. The 64-unit drawing is scaled into
// the box, so a 32 × 32 box scales by 0.5; kind 2 gets the triangle and every other kind the disc.
void MsgIcon_Paint(QPainter& painter, const QRectF& box, int kind) {
  kind = std::clamp(kind, 0, 5);
  const icon_colours& c = kIconColours[kind];
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  painter.scale(box.width() / kIconSize, box.height() / kIconSize);
  if (kind == 2)
    Triangle(painter, c);
  else
    Disc(painter, c);
  painter.setBrush(Qt::NoBrush);
  switch (kind) {
    case 0:  // a tick
      painter.setPen(Stroke(c.symbol, 6.5));
      painter.drawPolyline(QPolygonF({QPointF(19, 33), QPointF(28, 42), QPointF(45, 23)}));
      break;
    case 1:  // "i"
      painter.setPen(Qt::NoPen);
      painter.setBrush(c.symbol);
      painter.drawEllipse(QPointF(32, 18.5), 4.5, 4.5);
      painter.drawRoundedRect(QRectF(28, 26.5, 8, 22.5), 3, 3);
      break;
    case 2:  // "!"
      painter.setPen(Qt::NoPen);
      painter.setBrush(c.symbol);
      painter.drawRoundedRect(QRectF(29, 21, 6, 20), 3, 3);
      painter.drawEllipse(QPointF(32, 47), 3.6, 3.6);
      break;
    case 3:  // a cross
      painter.setPen(Stroke(c.symbol, 6.5));
      painter.drawLine(QPointF(22, 22), QPointF(42, 42));
      painter.drawLine(QPointF(42, 22), QPointF(22, 42));
      break;
    case 4: {  // "?"
      QPainterPath q;
      q.moveTo(23, 24);
      // The hook of the question mark: an arc over the top, then a curve down to the stem's end at
      // (32, 38).
      q.arcTo(QRectF(23, 14.5, 18, 18), 180, -235);
      q.quadTo(QPointF(32, 33), QPointF(32, 38));
      painter.setPen(Stroke(c.symbol, 6));
      painter.drawPath(q);
      painter.setPen(Qt::NoPen);
      painter.setBrush(c.symbol);
      painter.drawEllipse(QPointF(32, 47.5), 3.8, 3.8);
      break;
    }
    default:  // a star
      painter.setPen(Stroke(c.symbol, 2));
      painter.setBrush(c.symbol);
      Star(painter, QPointF(32, 33.5), 16, 7);
      break;
  }
  painter.restore();
}

QImage MsgIcon_Image(int kind, qreal pixel_ratio) {
  // The side in pixels follows the ratio (1.5 gives 96), and the device pixel ratio lets the
  // 64-unit drawing fill it. The image is filled transparent first.
  const int side = static_cast<int>(std::lround(kIconSize * pixel_ratio));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixel_ratio);
  image.fill(Qt::transparent);
  QPainter p(&image);
  MsgIcon_Paint(p, QRectF(0, 0, kIconSize, kIconSize), kind);
  return image;
}

// ---- The dialog ----

TfrmMsgDlg::TfrmMsgDlg(msg_dlg_rec& request, QWidget* parent)
    : QDialog(parent), request_(request), ui_(std::make_unique<Ui::frmMsgDlg>()) {
  // setupUi creates the panel and the check box, and Layout builds and places everything else.
  ui_->setupUi(this);
  Layout();
}

TfrmMsgDlg::~TfrmMsgDlg() = default;

QWidget* TfrmMsgDlg::DontShowPanel() const {
  return ui_->panDontShow;
}

QCheckBox* TfrmMsgDlg::DontShowCheck() const {
  return ui_->chkDontShow;
}

void TfrmMsgDlg::Layout() {
  // Spacing is scaled by ppi, while the icon and the text box's 10-pixel inner margins stay fixed.
  const int ppi = MsgForm_Ppi();
  const auto scaled = [ppi](int n) { return MsgForm_Scaled(n, ppi); };
  const msg_dlg_rec& r = request_;

  // A fixed frame with a caption only: no system menu, no minimise, maximise or close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(Q(r.title));
  setFont(MessageFont());

  // The message box, sized by measuring the text wrapped at a quarter of the screen.
  const QString text = Q(r.text);
  QScreen* screen = MainScreen();
  const int screen_width = screen ? screen->geometry().width() : 1024;
  // For example, a 1920-pixel screen wraps at 480 pixels, but never narrower than scaled(150).
  const int wrap = std::max(screen_width / 4, scaled(150));
  const QSize measured = Text_WrappedSize(font(), text, wrap);
  const int box_w = std::max(measured.width() + 20, scaled(150));
  const int box_h = measured.height() + 20;
  memMessage_ = new msg_text_box(text, this);
  setAccessibleDescription(text);

  // The icon at (20, 15), 64 x 64 whatever the pixels per inch.
  const QRect icon(20, 15, kIconSize, kIconSize);
  imgIcon_ = new msg_icon(r.kind, this);
  imgIcon_->setGeometry(icon);

  // A message lower than the icon is centred against it.
  const int box_left = icon.left() + icon.width() + scaled(20);
  int box_top = icon.top();
  // For example, a 40-pixel message beside the 64-pixel icon starts at 15 + 12 = 27.
  if (box_h < icon.height()) box_top += (icon.height() - box_h) / 2;
  memMessage_->setGeometry(box_left, box_top, box_w, box_h);
  const int box_right = box_left + box_w;

  // The buttons go below the message plus a gap, and never above the icon's bottom at 79.
  buttons_top_ = std::max(box_top + box_h + scaled(20), icon.top() + icon.height());

  // The count is clamped to the buttons present; a negative count gives none.
  const int count = std::clamp(r.button_count, 0, static_cast<int>(r.buttons.size()));
  const int focus_index = MsgDlg_FocusButton(r);
  row_width_ = 0;
  for (int i = 0; i < count; ++i) {
    const msg_dlg_button_rec& b = r.buttons[static_cast<std::size_t>(i)];
    auto* button = new QPushButton(Q(b.caption), this);
    const int w =
        std::max(1, static_cast<int>(static_cast<std::int64_t>(b.width_pct) * 80 / 100 * ppi / 96));
    button->resize(w, scaled(25));
    // ButtonClick reads this property back as the dialog's result.
    button->setProperty("result", b.result);
    button->setDefault(b.is_default);
    connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(button); });
    buttons_.push_back(button);
    if (i == focus_index) focus_button_ = button;
    row_width_ += w;
  }
  if (count > 1) row_width_ += (count - 1) * scaled(20);

  // The row is centred with gaps of scaled(20) in mind, the buttons sit scaled(10) apart.
  int x = std::max(icon.left() + (box_right - icon.left() - row_width_) / 2, box_left);
  for (QPushButton* button : buttons_) {
    button->move(x, buttons_top_);
    x += button->width() + scaled(10);
  }

  QWidget* panel = ui_->panDontShow;
  const bool with_panel = r.show_flag != nullptr;
  const int panel_h = scaled(26);
  panel->setVisible(with_panel);
  if (with_panel) {
    const std::uint32_t face = Colour_Resolve(kx_colour_button_face);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Theme_QColor(Colour_ContrastTo(face, face, 15) | 0xFF000000u));
    panel->setPalette(pal);
    panel->setAutoFillBackground(true);
    // The box is ticked when the flag is false: ticking means the message is not shown again.
    ui_->chkDontShow->setChecked(!*r.show_flag);
    ui_->chkDontShow->move(scaled(8), scaled(4));
    ui_->chkDontShow->adjustSize();
  }

  remaining_ms_ = 0;
  if (r.timeout_sec > 0) {
    // Converted in 64 bits and capped at INT32_MAX, so a huge timeout cannot overflow.
    remaining_ms_ =
        static_cast<int>(std::min<std::int64_t>(std::int64_t{r.timeout_sec} * 1000, INT32_MAX));
    countdown_timer_ = new QTimer(this);
    countdown_timer_->setInterval(g_countdown_interval);
    connect(countdown_timer_, &QTimer::timeout, this, &TfrmMsgDlg::CountdownStep);
    countdown_timer_->start();
  }

  // Wide enough for the message box, and for the button row with scaled(20) on each side of it
  // from box_left.
  const int client_w = std::max(box_right, box_left + scaled(20) + row_width_ + scaled(20));
  // Without the panel, its height is taken off the base height.
  int client_h = buttons_top_ + scaled(50) - (with_panel ? 0 : panel_h);
  // The row needs its own height and a margin below it; without this the panel would cover
  // the buttons' lower edge and, without the panel, the window would cut it off.
  client_h =
      std::max(client_h, buttons_top_ + scaled(25) + scaled(12) + (with_panel ? panel_h : 0));
  setFixedSize(client_w, client_h);
  if (with_panel) {
    // The panel spans the bottom edge; the check box is narrowed to leave scaled(8) free on each
    // side.
    panel->setGeometry(0, client_h - panel_h, client_w, panel_h);
    ui_->chkDontShow->resize(std::min(ui_->chkDontShow->width(), client_w - scaled(16)),
                             ui_->chkDontShow->height());
  }
  // The buttons are raised so that the panel never draws over them where the two overlap.
  for (QPushButton* button : buttons_) button->raise();

  // Tab order: the buttons left to right, then the check box.
  QWidget* previous = nullptr;
  for (QPushButton* button : buttons_) {
    if (previous) setTabOrder(previous, button);
    previous = button;
  }
  // The check box follows the last button only when the panel is shown.
  if (previous && with_panel) setTabOrder(previous, ui_->chkDontShow);

  // Ctrl+C copies the message, as system message boxes do.
  auto* copy = new QShortcut(QKeySequence::Copy, this);
  connect(copy, &QShortcut::activated, this, [this] {
    // The title, a blank line, then the message.
    QApplication::clipboard()->setText(Q(request_.title) + QStringLiteral("\n\n") +
                                       Q(request_.text));
  });

  // Centred over the main window, kept inside the work area of the nearest monitor.
  QSize frame;
  Window_FrameSize(this, frame);
  // The outer size is the client size plus the window frame.
  const QRect outer(0, 0, client_w + frame.width(), client_h + frame.height());
  QRect over;
  if (QWidget* main = MainWindow())
    over = main->frameGeometry();
  else if (screen)
    over = screen->availableGeometry();
  // The dialog is placed first, then the work area is looked up for it, and the rectangle is
  // pulled inside that area when it is not empty. showEvent reuses window_rect_.
  kx_rect placed = Rect_Center(ToKx(outer), ToKx(over));
  move(placed.left, placed.top);
  QRect work;
  Screen_WorkArea(this, work);
  if (!work.isEmpty()) placed = Rect_KeepInside(placed, ToKx(work));
  window_rect_ = FromKx(placed);
  move(window_rect_.topLeft());
}

void TfrmMsgDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Showing again, for example after being hidden, repeats none of this.
  if (shown_once_) return;
  shown_once_ = true;
  move(window_rect_.topLeft());
  // The installed sound function wins over the default one.
  if (request_.beep) (g_kind_sound ? g_kind_sound : MsgForm_PlayKindSound)(request_.kind);
  // A screen reader reads the message as the dialog opens, as with the system's message boxes.
  Accessible_Alert(this);
  if (focus_button_ && focus_button_->isEnabled()) focus_button_->setFocus(Qt::OtherFocusReason);
  // The hook runs last, after the dialog has been placed and focused.
  if (g_show_hook) g_show_hook(*this);
}

void TfrmMsgDlg::keyPressEvent(QKeyEvent* event) {
  // Escape presses the cancel button; without one it does nothing (there is no close box).
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    const int count = static_cast<int>(buttons_.size());
    for (int i = 0; i < count; ++i) {
      if (request_.buttons[static_cast<std::size_t>(i)].is_cancel) {
        buttons_[static_cast<std::size_t>(i)]->click();
        break;
      }
    }
    // The key is accepted even without a cancel button, so QDialog's own Escape handling, which
    // rejects the dialog, never runs.
    event->accept();
    return;
  }
  // The plain letter of a button presses it, as Alt+letter does.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  const QString typed = event->text();
  if (mods == Qt::NoModifier && typed.size() == 1 && typed[0].unicode() < 128) {
    const int index = MsgDlg_ButtonForKey(request_, static_cast<char>(typed[0].unicode()));
    // The index is checked against the buttons made, and a disabled button is not pressed.
    if (index >= 0 && index < static_cast<int>(buttons_.size()) &&
        buttons_[static_cast<std::size_t>(index)]->isEnabled()) {
      buttons_[static_cast<std::size_t>(index)]->click();
      event->accept();
      return;
    }
  }
  QDialog::keyPressEvent(event);
}

void TfrmMsgDlg::ButtonClick(QPushButton* button) {
  // The tick counts only when the request has a flag, which is also when the panel is shown.
  const bool ticked = request_.show_flag && ui_->chkDontShow->isChecked();
  MsgDlg_Click(request_, button->property("result").toInt(), ticked);
  if (countdown_timer_) countdown_timer_->stop();
  // accept() ends exec() in msg_form_host::Execute.
  accept();
}

void TfrmMsgDlg::CountdownStep() {
  // Also stops the timer once nothing remains, for example when there is no focus button to click
  // at zero.
  if (remaining_ms_ <= 0) {
    if (countdown_timer_) countdown_timer_->stop();
    return;
  }
  remaining_ms_ = std::max(0, remaining_ms_ - kCountdownStepMs);
  // For example, 4900 ms left gives 4.9, formatted with one decimal.
  setWindowTitle(
      Q(request_.title + "  (" + Float_Format(remaining_ms_ / 1000.0, 1) + " seconds left)"));
  if (remaining_ms_ == 0 && focus_button_) focus_button_->click();
}

// ---- The host ----

void msg_form_host::Execute(msg_dlg_rec& request) {
  // Parented to the main window so it stays above it; still a window of its own.
  auto* dialog = new TfrmMsgDlg(request, MainWindow());
  // Saving and restoring the previous dialog keeps nested Execute calls correct: after an inner
  // dialog closes, g_current points at the outer one again.
  QPointer<TfrmMsgDlg> previous = g_current;
  g_current = dialog;
  dialog->exec();
  g_current = previous;
  dialog->deleteLater();  // destroyed once the event loop runs again
}

msg_dlg_host& MsgForm_Host() {
  // Created on first use; every call returns the same host.
  static msg_form_host host;
  return host;
}

void MsgForm_Install() {
  // After this, every message request is shown by this form.
  MsgDlg_SetHost(&MsgForm_Host());
}

TfrmMsgDlg* MsgForm_Current() {
  // Null while no dialog is executing.
  return g_current;
}

void MsgForm_SetShowHook(std::function<void(TfrmMsgDlg&)> hook) {
  g_show_hook = std::move(hook);
}

// ---- The information balloon ----

namespace {

QPointer<kx_hint_window> g_balloon;

}  // namespace

// With create, it makes the balloon when there is none and returns it. Without create, it hides
// the balloon, schedules its deletion and returns null.
kx_hint_window* Balloon_Get(bool create) {
  if (create) {
    if (!g_balloon) g_balloon = new kx_hint_window(nullptr);
    return g_balloon;
  }
  if (g_balloon) {
    g_balloon->hide();
    g_balloon->deleteLater();
    g_balloon = nullptr;
  }
  return nullptr;
}

QRect Balloon_CalcRect(const std::string& text) {
  kx_hint_window* balloon = Balloon_Get(true);
  if (!balloon) return {};
  // For example, a 1920-pixel screen gives a width of 800 (the cap) and a 1280-pixel one 640.
  QScreen* screen = balloon->screen() ? balloon->screen() : QGuiApplication::primaryScreen();
  const int screen_width = screen ? screen->geometry().width() : 1024;
  return balloon->Hint_CalcRect(std::min(screen_width / 2, 800), text);
}

void Balloon_Show(const std::string& text, QWidget* control, int x, int y, int x_mode, int y_mode,
                  int hide_seconds) {
  // An empty text shows nothing, and a balloon already visible stays as it is.
  if (text.empty()) return;
  kx_hint_window* balloon = Balloon_Get(true);
  if (!balloon) return;
  // The window is hidden before it moves into or out of a control, and it is re-parented only when
  // the control differs.
  if (balloon->parentWidget() != control) {
    // Inside the control it is a plain child; on its own, a tooltip window.
    balloon->hide();
    balloon->setParent(control, control ? Qt::Widget : Qt::ToolTip | Qt::FramelessWindowHint);
  }
  QRect r = Balloon_CalcRect(text);
  const QSize client = control ? control->size() : QSize();
  // Mode 1 centres in the control (with no control the client is 0 × 0, which gives a negative
  // position), mode 2 makes x the right edge, any other mode the left edge. For example, a
  // 200-wide control and a 120-wide balloon in mode 1 give x 40; y works the same way.
  if (x_mode == 1)
    x = (client.width() - r.width()) / 2;
  else if (x_mode == 2)
    x -= r.width();
  if (y_mode == 1)
    y = (client.height() - r.height()) / 2;
  else if (y_mode == 2)
    y -= r.height();
  r.translate(x, y);
  // The interval is clamped by the window itself, and 0 switches auto-hide off.
  balloon->Hint_SetHideInterval(hide_seconds);
  balloon->Hint_Show(r, text);
  // Painted at once rather than at the next event loop pass.
  balloon->repaint();
}

void Balloon_Hide() {
  // The balloon is destroyed; the next Balloon_Show creates a new one.
  Balloon_Get(false);
}
