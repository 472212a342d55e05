// The message dialog: its layout at 96 and 144 pixels per inch, the "Don't show this
// message again" rules through the real host, the countdown, keys and closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <functional>
#include <string>

#include "toolkit/gui_hint_window.h"
#include "toolkit/gui_msg_form.h"
#include "toolkit/gui_themes.h"
#include "toolkit/gui_utils.h"

namespace {

std::string Caption(const QWidget& w) {
  return w.windowTitle().toStdString();
}

// A two-button question as Msg_YesNo fills it.
msg_dlg_rec Question(const std::string& text, int preset = msg_result_no) {
  msg_dlg_rec r;
  r.title = "Question";
  r.text = text;
  r.kind = msg_kind_question;
  r.button_count = 2;
  r.buttons[0] = {"&Yes", msg_result_yes, true, false, 100};
  r.buttons[1] = {"&No", msg_result_no, false, true, 100};
  r.result = preset;
  return r;
}

// The GUI host for the test's duration, no sounds, a fixed 96 pixels per inch, a quick
// countdown; `act` runs on the dialog once it shows (nothing when it never does).
class msg_form_test : public ::testing::Test {
 protected:
  void SetUp() override {
    MsgForm_SetPpi(96);
    MsgForm_SetKindSound(&RecordSound);
    sounds().clear();
  }
  void TearDown() override {
    MsgForm_SetPpi(0);
    MsgForm_SetKindSound(nullptr);
    MsgForm_SetCountdownInterval(0);
    MsgForm_SetShowHook(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static std::vector<int>& sounds() {
    static std::vector<int> kinds;
    return kinds;
  }
  static void RecordSound(int kind) { sounds().push_back(kind); }

  // Counts the dialogs shown; `on_show` runs as each shows, `act` just after (in its loop).
  void OnDialog(std::function<void(TfrmMsgDlg&)> act,
                std::function<void(TfrmMsgDlg&)> on_show = nullptr) {
    MsgForm_SetShowHook([this, act, on_show](TfrmMsgDlg& d) {
      ++shown_;
      if (on_show) on_show(d);
      if (act) QTimer::singleShot(0, &d, [act, &d] { act(d); });
    });
  }

  msg_dlg_host_guard host_{&MsgForm_Host()};
  int shown_ = 0;
};

}  // namespace

TEST_F(msg_form_test, LayoutAtTwoPixelDensities) {
  const struct {
    int ppi, button_w, button_h, row, gap, min_box;
  } rows[] = {{96, 80, 25, 180, 10, 150}, {144, 120, 37, 270, 15, 225}};
  for (const auto& r : rows) {
    MsgForm_SetPpi(r.ppi);
    msg_dlg_rec request = Question("Stop?");
    TfrmMsgDlg d(request);
    const auto& b = d.Buttons();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0]->size(), QSize(r.button_w, r.button_h)) << r.ppi;
    EXPECT_EQ(b[1]->size(), QSize(r.button_w, r.button_h)) << r.ppi;
    EXPECT_EQ(d.RowWidth(), r.row) << r.ppi;
    EXPECT_EQ(b[1]->x() - b[0]->geometry().right() - 1, r.gap) << r.ppi;
    EXPECT_EQ(b[0]->y(), d.ButtonsTop());

    // A short message still gets the minimum width, and is centred against the icon.
    const QRect icon = d.IconImage()->geometry();
    const QRect box = d.MessageBox()->geometry();
    EXPECT_EQ(icon, QRect(20, 15, 64, 64));
    EXPECT_EQ(box.width(), r.min_box) << r.ppi;
    EXPECT_EQ(box.left(), 84 + MsgForm_Scaled(20, r.ppi));
    EXPECT_LT(box.height(), 64);
    EXPECT_EQ(box.top(), 15 + (64 - box.height()) / 2);
    EXPECT_EQ(d.ButtonsTop(), std::max(box.bottom() + 1 + MsgForm_Scaled(20, r.ppi), 79));

    // The row is centred between the icon's left and the box's right.
    const int right = box.left() + box.width();
    EXPECT_EQ(b[0]->x(), std::max(20 + (right - 20 - r.row) / 2, box.left()));
    EXPECT_EQ(d.width(), std::max(right, box.left() + MsgForm_Scaled(20, r.ppi) * 2 + r.row));
    // Below the row: a margin, and the panel only when there is a show flag.
    EXPECT_FALSE(d.DontShowPanel()->isVisibleTo(&d));
    EXPECT_EQ(d.height(), d.ButtonsTop() + r.button_h + MsgForm_Scaled(12, r.ppi));
    // No close box.
    EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(d.FocusButton(), b[1]);
    EXPECT_EQ(d.CountdownTimer(), nullptr);
  }
}

TEST_F(msg_form_test, LongTextWrapsAtAQuarterOfTheScreen) {
  const int wrap = std::max(QGuiApplication::primaryScreen()->geometry().width() / 4, 150);
  std::string text;
  while (text.size() < 100) text += "word ";
  msg_dlg_rec request = Question(text);
  TfrmMsgDlg d(request);
  const QRect box = d.MessageBox()->geometry();
  EXPECT_LE(box.width() - 20, wrap);
  EXPECT_GT(box.width() - 20, wrap - 40);  // filled up to the wrap width, less one word
  EXPECT_GT(box.height(), 64);             // several lines: the box starts level with the icon
  EXPECT_EQ(box.top(), 15);
  EXPECT_EQ(d.ButtonsTop(), box.bottom() + 1 + 20);
}

// Where a widget's picture has ink (pixels unlike its corner) in `area`, as the extent of
// those pixels; empty when there is none.
QRect InkIn(const QImage& image, const QRect& area) {
  const QRgb back = image.pixel(2, 2);
  QRect ink;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixel(x, y) != back) ink |= QRect(x, y, 1, 1);
  return ink;
}

TEST_F(msg_form_test, LongPathWrapsInsideTheWordInDialogAndBalloon) {
  // A file name with no place to break a line in it.
  std::string name = "Holiday";
  while (name.size() < 300) name += "_2026_Recording_Part";
  const std::string text = "Error opening files:\n/home/user/Videos/" + name + ".mkv";
  const int screen_w = QGuiApplication::primaryScreen()->geometry().width();

  msg_dlg_rec request = Question(text);
  TfrmMsgDlg dialog(request);
  QWidget control;
  control.resize(1200, 900);
  Balloon_Show(text, &control, 0, 0, 0, 0, 0);
  const struct {
    const char* name;
    QWidget* widget;
    int wrap;
  } rows[] = {
      {"message dialog", dialog.MessageBox(), std::max(screen_w / 4, 150)},
      {"balloon", Balloon_Get(true), std::min(screen_w / 2, 800)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const QSize size = r.widget->size();
    EXPECT_LE(size.width() - 20, r.wrap);  // the word no longer widens the box
    EXPECT_GT(size.width() - 20, r.wrap - 20);
    EXPECT_GT(size.height() - 20, 4 * r.widget->fontMetrics().height());  // several lines
    // Drawn as measured: no ink runs into the margin, and the last line is inside the box.
    const QImage picture = r.widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect text_area = QRect(QPoint(0, 0), size).adjusted(10, 10, -10, -10);
    const QRect ink = InkIn(picture, text_area.adjusted(-7, -7, 7, 7));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(text_area.adjusted(-2, -2, 2, 2).contains(ink))
        << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    EXPECT_GT(ink.bottom(), text_area.bottom() - r.widget->fontMetrics().height());
    EXPECT_GT(ink.right(), text_area.right() - 20);  // the path fills its lines
  }
  Balloon_Hide();
}

TEST_F(msg_form_test, DontShowPanel) {
  bool flag = false;
  msg_dlg_rec request = Question("Merge?");
  request.show_flag = &flag;
  TfrmMsgDlg d(request);
  QWidget* panel = d.DontShowPanel();
  ASSERT_TRUE(panel->isVisibleTo(&d));
  EXPECT_TRUE(d.DontShowCheck()->isChecked());  // the flag is false
  EXPECT_EQ(d.DontShowCheck()->text(), QStringLiteral("Don't show this message again"));
  EXPECT_EQ(panel->geometry(), QRect(0, d.height() - 26, d.width(), 26));
  EXPECT_GE(panel->y(), d.ButtonsTop() + 25);  // the row stays clear of it
  const std::uint32_t face = Colour_Resolve(kx_colour_button_face);
  EXPECT_EQ(Theme_FromQColor(panel->palette().color(QPalette::Window)) & 0xFFFFFFu,
            Colour_ContrastTo(face, face, 15));
}

TEST_F(msg_form_test, ShowFlagAndRememberedAnswer) {
  const struct {
    bool flag_in;
    bool with_memory;
    bool tick;   // the state the user leaves the box in; -
    bool shown;  // dialog expected
    bool ticked_at_show;
    int result;
    bool flag_out;
    int memory_out;
  } rows[] = {
      {true, true, false, true, false, msg_result_yes, true, msg_result_yes},
      {true, false, true, true, false, msg_result_yes, false, 0},
      {false, true, false, false, false, msg_result_no, false, msg_result_no},
      {false, false, true, true, true, msg_result_yes, false, 0},
      {false, false, false, true, true, msg_result_yes, true, 0},
  };
  for (const auto& r : rows) {
    bool flag = r.flag_in;
    int memory = r.with_memory ? msg_result_no : 0;
    shown_ = 0;
    bool ticked_at_show = false;
    OnDialog([&](TfrmMsgDlg& d) {
      ticked_at_show = d.DontShowCheck()->isChecked();
      d.DontShowCheck()->setChecked(r.tick);
      d.Buttons()[0]->click();  // Yes
    });
    const int result = Msg_YesNo("Again?", msg_result_no, &flag, r.with_memory ? &memory : nullptr);
    EXPECT_EQ(shown_, r.shown ? 1 : 0);
    EXPECT_EQ(ticked_at_show, r.ticked_at_show);
    EXPECT_EQ(result, r.result);
    EXPECT_EQ(flag, r.flag_out);
    EXPECT_EQ(memory, r.memory_out);
  }
}

TEST_F(msg_form_test, WarningBeepsAndFalseFlagShowsNothing) {
  bool flag = false;
  shown_ = 0;
  Msg_Warning("Careful", &flag);
  EXPECT_EQ(shown_, 0);
  EXPECT_FALSE(flag);
  EXPECT_TRUE(sounds().empty());

  flag = true;
  OnDialog([](TfrmMsgDlg& d) {
    EXPECT_EQ(Caption(d), "Warning");
    EXPECT_EQ(d.Request().kind, msg_kind_warning);
    d.Buttons()[0]->click();
  });
  Msg_Warning("Careful", &flag);
  EXPECT_EQ(shown_, 1);
  EXPECT_EQ(sounds(), std::vector<int>{msg_kind_warning});
  EXPECT_TRUE(flag);
}

TEST_F(msg_form_test, CountdownCaptionAndPresetAnswer) {
  // Steps by hand: one tenth each.
  msg_dlg_rec request = Question("Turn off?", msg_result_ok);
  request.buttons[0] = {"&OK", msg_result_ok, true, false, 100};
  request.buttons[1] = {"&Cancel", msg_result_cancel, false, true, 100};
  request.timeout_sec = 15;
  {
    TfrmMsgDlg d(request);
    ASSERT_NE(d.CountdownTimer(), nullptr);
    EXPECT_EQ(d.CountdownTimer()->interval(), 100);
    EXPECT_EQ(Caption(d), "Question");
    const char* captions[] = {"Question  (14.9 seconds left)", "Question  (14.8 seconds left)",
                              "Question  (14.7 seconds left)"};
    for (const char* c : captions) {
      d.CountdownStep();
      EXPECT_EQ(Caption(d), c);
    }
  }

  // Left alone, Msg_OkCancel answers its preset when the time is up.
  MsgForm_SetCountdownInterval(1);
  std::vector<std::string> seen;
  OnDialog(nullptr, [&](TfrmMsgDlg& d) {
    QObject::connect(&d, &QWidget::windowTitleChanged, &d,
                     [&](const QString& t) { seen.push_back(t.toStdString()); });
  });
  EXPECT_EQ(Msg_OkCancel("Turn off?", msg_result_ok, 15), msg_result_ok);
  ASSERT_EQ(seen.size(), 150u);
  EXPECT_EQ(seen.front(), "Question  (14.9 seconds left)");
  EXPECT_EQ(seen[9], "Question  (14.0 seconds left)");
  EXPECT_EQ(seen.back(), "Question  (0.0 seconds left)");
}

TEST_F(msg_form_test, CountdownWithoutPresetButtonWaits) {
  msg_dlg_rec request = Question("Wait?", 99);
  request.timeout_sec = 1;
  TfrmMsgDlg d(request);
  EXPECT_EQ(d.FocusButton(), nullptr);
  d.CountdownTimer()->stop();  // stepped by hand
  for (int i = 0; i < 10; ++i) d.CountdownStep();
  EXPECT_EQ(Caption(d), "Question  (0.0 seconds left)");
  EXPECT_EQ(d.RemainingMs(), 0);
  d.CountdownTimer()->start();
  d.CountdownStep();  // the next tick only stops the timer
  EXPECT_FALSE(d.CountdownTimer()->isActive());
  EXPECT_EQ(Caption(d), "Question  (0.0 seconds left)");
  EXPECT_EQ(request.result, 99);
}

TEST_F(msg_form_test, CountdownTextUsesAPointUnderAGermanLocale) {
  const std::string old = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  msg_dlg_rec request = Question("Turn off?", msg_result_yes);
  request.timeout_sec = 15;
  TfrmMsgDlg d(request);
  d.CountdownStep();
  std::setlocale(LC_ALL, old.c_str());
  EXPECT_EQ(Caption(d), "Question  (14.9 seconds left)");
}

TEST_F(msg_form_test, KeysAndClosing) {
  const struct {
    const char* name;
    int preset;
    std::function<void(TfrmMsgDlg&)> act;
    int result;
  } rows[] = {
      {"Enter on the focused default", msg_result_yes,
       [](TfrmMsgDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }, msg_result_yes},
      {"Enter on the focused preset", msg_result_no,
       [](TfrmMsgDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }, msg_result_no},
      {"Escape presses cancel", msg_result_yes,
       [](TfrmMsgDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, msg_result_no},
      {"space on the focused button", msg_result_no,
       [](TfrmMsgDlg& d) { QTest::keyClick(d.FocusButton(), Qt::Key_Space); }, msg_result_no},
      {"the window's own close keeps the preset", 7, [](TfrmMsgDlg& d) { d.close(); }, 7},
      // The plain letter of a button presses it, as Alt+letter does; either case.
      {"n presses No", msg_result_yes,
       [](TfrmMsgDlg& d) { QTest::keyClick(d.FocusButton(), Qt::Key_N); }, msg_result_no},
      {"Shift+Y presses Yes", msg_result_no,
       [](TfrmMsgDlg& d) { QTest::keyClick(d.FocusButton(), Qt::Key_Y, Qt::ShiftModifier); },
       msg_result_yes},
      {"a letter no button has does nothing", 7,
       [](TfrmMsgDlg& d) { QTest::keyClick(&d, Qt::Key_Q); }, 7},
      {"Ctrl+N is no button's letter", 7,
       [](TfrmMsgDlg& d) { QTest::keyClick(&d, Qt::Key_N, Qt::ControlModifier); }, 7},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    bool flag = true;
    int memory = 5;
    msg_dlg_rec request = Question("Key?", r.preset);
    request.show_flag = &flag;
    request.remembered_result = &memory;
    OnDialog([&](TfrmMsgDlg& d) {
      d.activateWindow();
      QApplication::setActiveWindow(&d);
      if (d.FocusButton()) {
        EXPECT_TRUE(d.FocusButton()->hasFocus()) << r.name;
      }
      d.DontShowCheck()->setChecked(true);
      r.act(d);
      if (d.isVisible()) d.reject();  // the key did nothing: leave
    });
    MsgDlg_Execute(request);
    EXPECT_EQ(request.result, r.result) << r.name;
    // Only a button writes the caller's variables.
    const bool pressed = r.result != 7;
    EXPECT_EQ(flag, !pressed) << r.name;
    EXPECT_EQ(memory, pressed ? r.result : 5) << r.name;
  }
}

TEST_F(msg_form_test, AcceleratorsFromTheCaptions) {
  msg_dlg_rec request = Question("Keys?");
  TfrmMsgDlg d(request);
  EXPECT_EQ(d.Buttons()[0]->text(), QStringLiteral("&Yes"));
  EXPECT_EQ(d.Buttons()[0]->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Y));
  EXPECT_EQ(d.Buttons()[1]->shortcut(), QKeySequence(Qt::ALT | Qt::Key_N));
  EXPECT_TRUE(d.Buttons()[0]->isDefault());
}

TEST_F(msg_form_test, CentredOverTheMainWindowAndKeptInside) {
  QRect work;
  Screen_WorkArea(nullptr, work);
  QWidget main;
  main.setGeometry(work.left() + 100, work.top() + 80, 500, 400);
  MsgForm_SetMainWindow(&main);
  msg_dlg_rec request = Question("Where?");
  {
    TfrmMsgDlg d(request);
    const QRect r = d.WindowRect();
    EXPECT_EQ(r.center().x() / 2, main.frameGeometry().center().x() / 2);
    EXPECT_EQ(r.center().y() / 2, main.frameGeometry().center().y() / 2);
  }
  main.setGeometry(work.left() - 300, work.top() - 200, 200, 100);
  {
    TfrmMsgDlg d(request);
    EXPECT_EQ(d.WindowRect().topLeft(), work.topLeft());
  }
  MsgForm_SetMainWindow(nullptr);
}

TEST_F(msg_form_test, IconsAreSixDistinctPictures) {
  std::vector<QImage> icons;
  for (int kind = 0; kind < 6; ++kind) {
    const QImage image = MsgIcon_Image(kind, 2.0);
    EXPECT_EQ(image.size(), QSize(128, 128));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);      // transparent corner
    EXPECT_EQ(image.pixelColor(64, 90).alpha(), 255);  // solid body
    for (const QImage& other : icons) EXPECT_NE(image, other);
    icons.push_back(image);
  }
  // The dominant colours of the kind table.
  const auto hue = [&](int kind) {
    return icons[static_cast<std::size_t>(kind)].pixelColor(40, 100).hue();
  };
  EXPECT_NEAR(hue(0), 125, 25);  // green
  EXPECT_NEAR(hue(1), 213, 20);  // blue
  EXPECT_NEAR(hue(2), 40, 12);   // amber
  EXPECT_NEAR(hue(3), 2, 8);     // red
  EXPECT_NEAR(hue(4), 30, 8);    // orange
  EXPECT_NEAR(hue(5), 280, 20);  // purple
}
