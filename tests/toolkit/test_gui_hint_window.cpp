// The hint window and the single information balloon: hide interval, auto-hide restart,
// click to hide, sizes, placement modes, text flags and the two looks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "toolkit/gui_hint_window.h"
#include "toolkit/gui_msg_form.h"
#include "toolkit/gui_themes.h"
#include "toolkit/gui_utils.h"

namespace {

// Releases the balloon after each test and lets it be destroyed.
class balloon_test : public ::testing::Test {
 protected:
  // Balloon_Hide only releases the balloon, and its deletion is deferred. Delivering the pending
  // deferred deletes destroys it now, so each test starts with no balloon, as Balloon_Get(false)
  // returning nullptr needs.
  void TearDown() override {
    Balloon_Hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

// Starts another show from inside its own showing.
class reentrant_hint final : public kx_hint_window {
 protected:
  // Calls Hint_Show on itself while its own first show is being handled.
  void showEvent(QShowEvent* event) override {
    kx_hint_window::showEvent(event);
    Hint_Show(QRect(0, 0, 50, 50), "inner");
  }
};

}  // namespace

TEST(HintWindow, ShowIsNotReentered) {
  QWidget parent;
  reentrant_hint hint;
  hint.setParent(&parent);
  parent.show();
  // The inner "inner" call must be ignored: text and geometry stay those of the outer call.
  hint.Hint_Show(QRect(5, 5, 120, 40), "outer");
  EXPECT_EQ(hint.Text(), "outer");
  EXPECT_EQ(hint.geometry(), QRect(5, 5, 120, 40));
  hint.hide();
  hint.Hint_Show(QRect(6, 6, 100, 30), "again");  // the guard is released afterwards
  EXPECT_EQ(hint.Text(), "again");
}

TEST(HintWindow, HideIntervalIsClamped) {
  kx_hint_window hint;
  // Defaults: an interval of 20, auto-hide off, a 25 × 25 size and the title "Info".
  EXPECT_EQ(hint.HideInterval(), 20);
  EXPECT_FALSE(hint.AutoHide());
  EXPECT_EQ(hint.size(), QSize(25, 25));
  EXPECT_EQ(hint.windowTitle(), QStringLiteral("Info"));
  const struct {
    int in, stored, timer_ms;
    bool auto_hide;
  } rows[] = {{3, 3, 3000, true},
              {-5, 0, 0, false},
              {1000000, 864000, 864000000, true},
              {864000, 864000, 864000000, true},
              {0, 0, 0, false}};
  // The interval is kept within 0 to 864000, and the timer runs for the kept value × 1000 ms:
  // 1000000 becomes 864000 and 864000000 ms. Anything at or below 0 becomes 0, which switches
  // auto-hide off.
  for (const auto& r : rows) {
    hint.Hint_SetHideInterval(r.in);
    EXPECT_EQ(hint.HideInterval(), r.stored) << r.in;
    EXPECT_EQ(hint.HideTimer()->interval(), r.timer_ms) << r.in;
    EXPECT_EQ(hint.AutoHide(), r.auto_hide) << r.in;
  }
  hint.Hint_SetHideInterval(3);
  hint.Hint_Show(QRect(10, 10, 100, 40), "x");
  EXPECT_TRUE(hint.HideTimer()->isActive());
  hint.Hint_SetHideInterval(-5);  // switching auto-hide off stops the countdown
  EXPECT_FALSE(hint.HideTimer()->isActive());
}

TEST(HintWindow, TextFlags) {
  // These flags are always present. Alignment 0, 1 and 2 give left, right and centre, mirrored for
  // right-to-left text; an out-of-range value such as 7 falls back to left.
  const int base = Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextWordWrap;
  const struct {
    int alignment;
    Qt::LayoutDirection direction;
    int horizontal;
  } rows[] = {
      {0, Qt::LeftToRight, Qt::AlignLeft},    {1, Qt::LeftToRight, Qt::AlignRight},
      {2, Qt::LeftToRight, Qt::AlignHCenter}, {0, Qt::RightToLeft, Qt::AlignRight},
      {1, Qt::RightToLeft, Qt::AlignLeft},    {2, Qt::RightToLeft, Qt::AlignHCenter},
      {7, Qt::LeftToRight, Qt::AlignLeft},
  };
  for (const auto& r : rows)
    EXPECT_EQ(Hint_TextFlags(r.alignment, r.direction), base | r.horizontal)
        << r.alignment << " " << r.direction;
}

TEST(HintWindow, TooltipLookAndPlainLook) {
  QWidget parent;
  parent.resize(300, 100);
  kx_hint_window hint(&parent);
  hint.Hint_Show(QRect(10, 10, 200, 60), "Plain and themed");
  // By default the hint paints with the tooltip palette's base colour.
  ASSERT_TRUE(hint.ThemedLook());
  const QColor tip = QToolTip::palette().color(QPalette::ToolTipBase);
  QImage themed = hint.grab().toImage();
  EXPECT_EQ(themed.pixelColor(100, 5), tip);

  hint.SetColour(0x00C0E0FFu);  // a light orange: the plain look
  EXPECT_FALSE(hint.ThemedLook());
  const QImage plain = hint.grab().toImage();
  // The colour value holds blue, green and red from the high byte down, so 0x00C0E0FF paints as
  // red FF, green E0, blue C0.
  EXPECT_EQ(plain.pixelColor(100, 5), QColor(0xFF, 0xE0, 0xC0));
  // The plain look has a raised edge: light along the top and left, dark along the bottom and
  // right.
  EXPECT_EQ(plain.pixel(100, 0), hint.palette().color(QPalette::Light).rgb());  // raised edge
  EXPECT_EQ(plain.pixel(100, 59), hint.palette().color(QPalette::Dark).rgb());
  EXPECT_EQ(plain.pixel(0, 30), hint.palette().color(QPalette::Light).rgb());
  EXPECT_EQ(plain.pixel(199, 30), hint.palette().color(QPalette::Dark).rgb());
  // The text is inset by 10 pixels: nothing is drawn in the margin.
  for (int x = 1; x < 199; ++x) EXPECT_EQ(plain.pixelColor(x, 9), QColor(0xFF, 0xE0, 0xC0)) << x;
}

TEST_F(balloon_test, AutoHideRestartsOnEveryShowAndClickHides) {
  QWidget control;
  control.resize(500, 200);
  control.show();
  // A hide interval of 3 runs a 3000 ms timer.
  Balloon_Show("Done.", &control, 10, 10, 0, 0, 3);
  kx_hint_window* balloon = Balloon_Get(true);
  ASSERT_TRUE(balloon && balloon->isVisible());
  EXPECT_EQ(balloon->parentWidget(), &control);
  EXPECT_EQ(balloon->HideTimer()->interval(), 3000);
  ASSERT_TRUE(balloon->HideTimer()->isActive());
  QTest::qWait(60);
  // After about 60 ms the countdown has moved on, so the restart checked next can be seen.
  EXPECT_LT(balloon->HideTimer()->remainingTime(), 2960);
  Balloon_Show("Done again.", &control, 10, 10, 0, 0, 3);
  EXPECT_GE(balloon->HideTimer()->remainingTime(), 2990);  // the three seconds start again
  EXPECT_EQ(balloon->Text(), "Done again.");
  balloon->HideTimer()->start(1);  // when they are up: hidden, but still there
  EXPECT_TRUE(QTest::qWaitFor([&] { return !balloon->isVisible(); }, 2000));
  // The balloon object survives being hidden by its timer; only Balloon_Hide releases it.
  EXPECT_EQ(Balloon_Get(true), balloon);

  Balloon_Show("Click me", &control, 10, 10, 0, 0, 0);  // 0: stays
  EXPECT_FALSE(balloon->AutoHide());
  EXPECT_FALSE(balloon->HideTimer()->isActive());
  // A click anywhere on the balloon hides it, even with auto-hide off.
  QTest::mouseClick(balloon, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_FALSE(balloon->isVisible());
}

TEST_F(balloon_test, SizeWrapsAtHalfTheScreenUpTo800) {
  const int screen_w = QGuiApplication::primaryScreen()->geometry().width();
  // The balloon wraps at half the screen width, but never wider than 800.
  const int wrap = std::min(screen_w / 2, 800);
  std::string text;
  while (text.size() < 400) text += "Click the right-hand set of buttons. ";
  const QRect r = Balloon_CalcRect(text);
  const QRect measured =
      QFontMetrics(QToolTip::font())
          .boundingRect(QRect(0, 0, wrap, 100000), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                        QString::fromStdString(text));
  // The rectangle is the text measured with the tooltip font inside the wrap width, plus 20 in
  // each direction, a 10-pixel margin on each side.
  EXPECT_EQ(r, QRect(0, 0, measured.width() + 20, measured.height() + 20));
  EXPECT_LE(measured.width(), wrap);
  // Word wrapping fills the lines to within 80 pixels of the wrap width.
  EXPECT_GT(measured.width(), wrap - 80);
  EXPECT_GT(measured.height(), 3 * QFontMetrics(QToolTip::font()).height());
  // An empty text: the whole starting rectangle.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // With no text, the result is the starting rectangle: the screen less 20 in each direction.
  EXPECT_EQ(Balloon_Get(true)->Hint_CalcRect(0, ""),
            QRect(0, 0, screen.width() - 20, screen.height() - 20));
}

TEST_F(balloon_test, PlacementModes) {
  QWidget control;
  control.resize(500, 200);
  const std::string text = "No files converted.";
  const QSize size = Balloon_CalcRect(text).size();
  const struct {
    int x, y, x_mode, y_mode;
    QPoint at;
  } rows[] = {
      {30, 40, 0, 0, QPoint(30, 40)},
      {999, 40, 1, 0, QPoint((500 - size.width()) / 2, 40)},
      {-7, 40, 1, 1, QPoint((500 - size.width()) / 2, (200 - size.height()) / 2)},
      {300, 150, 2, 2, QPoint(300 - size.width(), 150 - size.height())},
  };
  for (const auto& r : rows) {
    Balloon_Show(text, &control, r.x, r.y, r.x_mode, r.y_mode, 0);
    EXPECT_EQ(Balloon_Get(true)->geometry(), QRect(r.at, size)) << r.x_mode << r.y_mode;
  }
}

TEST_F(balloon_test, EmptyTextDoesNothingAndHideReleases) {
  QWidget control;
  control.resize(400, 100);
  control.show();
  // Empty text with no balloon yet creates none.
  Balloon_Show("", &control, 0, 0, 0, 0, 0);
  EXPECT_EQ(Balloon_Get(false), nullptr);  // none was made

  Balloon_Show("Kept", &control, 5, 5, 0, 0, 0);
  QPointer<kx_hint_window> first = Balloon_Get(true);
  const QRect where = first->geometry();
  // Empty text with a balloon showing leaves it as it was: same place, same text, still visible.
  Balloon_Show("", &control, 50, 50, 1, 1, 3);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->geometry(), where);
  EXPECT_EQ(first->Text(), "Kept");

  Balloon_Hide();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Hide plus the deferred delete destroys the balloon; the next show makes a new one.
  EXPECT_TRUE(first.isNull());
  Balloon_Show("New", &control, 5, 5, 0, 0, 0);
  EXPECT_NE(Balloon_Get(true), nullptr);
  EXPECT_EQ(Balloon_Get(true)->Text(), "New");
}
