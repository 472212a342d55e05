// The adjustments dialog driven through its controls.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include "toolkit/gui_themed_button.h"
#include "ui/input_settings_form.h"
#include "ui_input_settings_form.h"
#include "ui_test_support.h"
#include "workflow/adjustments_rules.h"

namespace {

// The end point equals the duration and the start is left at its default, as for a freshly added
// clip.
file_item Clip(double duration) {
  file_item item;
  item.SetInputPath("/media/clip.mkv");
  item.file_duration_sec = duration;
  item.end_sec = duration;
  return item;
}

// Types a time into an edit that has the focus and moves on with Enter (OK).
void TypeTime(QLineEdit* edit, const char* text) {
  edit->setFocus();
  edit->setText(QString::fromLatin1(text));
}

bool IsBlue(const QLineEdit* edit) {
  // Blue means exactly 0, 0, 255 as the text color.
  return edit->palette().color(QPalette::Text) == QColor(0, 0, 255);
}

}  // namespace

TEST(UiInputSettings, PointsAreReadWhenOkTakesTheFocus) {
  struct pcase {
    const char* start;
    const char* end;
    double start_sec, end_sec;
  } cases[] = {
      {nullptr, "00:01:00", 0, 60.4},  // within a second of the end
      {nullptr, "00:00:59", 0, 59},
      {nullptr, "00:01:10", 0, 60.4},
      {"00:00:30", "00:00:40", 30, 40},
  };
  for (const auto& c : cases) {
    recording_msg_host host;
    msg_dlg_host_guard guard(&host);
    file_item item = Clip(60.4);
    // The first function works the dialog once it is shown. The second opens it and gives back
    // whether it was accepted.
    const bool ok = WithModal<bool>(
        [&](QWidget& dialog) {
          auto& form = static_cast<TfrmInputSettings&>(dialog).Form();
          EXPECT_EQ(form.edEnd->displayText(), QStringLiteral("00:01:00"));
          EXPECT_FALSE(IsBlue(form.edEnd));
          if (c.start != nullptr) TypeTime(form.edStart, c.start);
          TypeTime(form.edEnd, c.end);
          // Return on the end edit accepts the dialog, which is when the typed points must be
          // read.
          QTest::keyClick(form.edEnd, Qt::Key_Return);
        },
        [&] { return ShowAdjustments(item); });
    EXPECT_TRUE(ok) << c.end;
    EXPECT_DOUBLE_EQ(item.start_sec, c.start_sec) << c.end;
    EXPECT_DOUBLE_EQ(item.end_sec, c.end_sec) << c.end;
    // An accepted point shows no message.
    EXPECT_TRUE(host.texts.empty()) << c.end;
  }
}

// The time fields take digits only (their mask), so a refusal here is a point out of order;
// text that is no time is refused by the rules (AdjustmentsRules tests).
TEST(UiInputSettings, OkKeepsTheDialogOpenWhileAPointIsRefused) {
  struct rcase {
    const char* start;
    const char* end;
    std::string told;
  } cases[] = {
      {"00:00:30", "00:00:20", std::string(text_end_before_start)},
      {"00:00:30", "00:00:30", std::string(text_end_before_start)},
  };
  for (const auto& c : cases) {
    recording_msg_host host;
    msg_dlg_host_guard guard(&host);
    file_item item = Clip(60.4);
    bool stayed_open = false;
    QString end_shown;
    const bool ok = WithModal<bool>(
        [&](QWidget& dialog) {
          auto& form = static_cast<TfrmInputSettings&>(dialog).Form();
          if (c.start != nullptr) TypeTime(form.edStart, c.start);
          TypeTime(form.edEnd, c.end);
          QTest::keyClick(form.edEnd, Qt::Key_Return);
          stayed_open = dialog.isVisible();
          end_shown = form.edEnd->displayText();
          // Escape closes the dialog that stayed open, so `ok` is false.
          QTest::keyClick(&dialog, Qt::Key_Escape);
        },
        [&] { return ShowAdjustments(item); });
    EXPECT_FALSE(ok) << c.end;
    EXPECT_TRUE(stayed_open) << c.end;
    // A refused point puts the previous value back in the edit.
    EXPECT_EQ(end_shown, QStringLiteral("00:01:00")) << c.end;  // the old end is back
    EXPECT_EQ(host.texts, std::vector<std::string>{c.told}) << c.end;
    EXPECT_DOUBLE_EQ(item.end_sec, 60.4) << c.end;
  }
}

TEST(UiInputSettings, NarrowingPointsAreBlue) {
  file_item item = Clip(60.4);
  TfrmInputSettings dialog(item);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  auto& form = dialog.Form();
  TypeTime(form.edStart, "00:00:10");
  // The start edit is read when it loses the focus.
  TypeTime(form.edEnd, "00:00:50");  // the start edit loses the focus here
  // Moving the focus away makes the end edit be read as well.
  form.chkDeinterlace->setFocus();
  EXPECT_TRUE(IsBlue(form.edStart));
  EXPECT_TRUE(IsBlue(form.edEnd));
  // Resetting both points removes the blue, because the points no longer narrow the clip.
  QTest::mouseClick(dialog.ResetStartButton(), Qt::LeftButton);
  QTest::mouseClick(dialog.ResetEndButton(), Qt::LeftButton);
  EXPECT_FALSE(IsBlue(form.edStart));
  EXPECT_FALSE(IsBlue(form.edEnd));
  EXPECT_EQ(form.edStart->displayText(), QStringLiteral("00:00:00"));
}

TEST(UiInputSettings, VolumeBarDraggedSnapsToTicks) {
  struct vcase {
    int position, volume;
    const char* label;
  } cases[] = {{111, 100, "No change  (100%)"}, {112, 125, "125%"}, {24, 0, "0%"}, {30, 25, "25%"}};
  file_item item = Clip(10);
  TfrmInputSettings dialog(item);
  auto& form = dialog.Form();
  EXPECT_EQ(form.labVolume->text(), QStringLiteral("No change  (100%)"));
  // A slider marked as pressed makes each setValue count as a drag.
  form.trkVolume->setSliderDown(true);  // held by the mouse
  for (const auto& c : cases) {
    form.trkVolume->setValue(c.position);
    EXPECT_EQ(form.trkVolume->value(), c.volume) << c.position;
    EXPECT_EQ(form.labVolume->text(), QLatin1String(c.label)) << c.position;
  }
  form.trkVolume->setSliderDown(false);
}

TEST(UiInputSettings, VolumeKeysStepByOneAndTenPercent) {
  file_item item = Clip(10);
  TfrmInputSettings dialog(item);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  auto& form = dialog.Form();
  form.trkVolume->setFocus();
  struct kcase {
    Qt::Key key;
    int volume;
    const char* label;
  } keys[] = {
      {Qt::Key_Right, 101, "101%"},  {Qt::Key_Up, 102, "102%"},       {Qt::Key_Left, 101, "101%"},
      {Qt::Key_PageUp, 111, "111%"}, {Qt::Key_PageDown, 101, "101%"}, {Qt::Key_PageDown, 91, "91%"},
      {Qt::Key_Right, 92, "92%"},    {Qt::Key_End, 400, "400%"},      {Qt::Key_Home, 0, "0%"}};
  for (const auto& k : keys) {
    QTest::keyClick(form.trkVolume, k.key);
    EXPECT_EQ(form.trkVolume->value(), k.volume) << k.label;
    EXPECT_EQ(form.labVolume->text(), QLatin1String(k.label));
  }
  // The item keeps 100 until Apply is called.
  EXPECT_EQ(item.volume_pct, 100);  // nothing reaches the item before OK
  // From 0, PageUp gives 10, and Apply stores that value.
  QTest::keyClick(form.trkVolume, Qt::Key_PageUp);
  dialog.Apply();
  EXPECT_EQ(item.volume_pct, 10);
}

TEST(UiInputSettings, DeinterlaceTickedThenEnterIsStored) {
  file_item item = Clip(10);
  const bool ok = WithModal<bool>(
      [](QWidget& dialog) {
        auto& form = static_cast<TfrmInputSettings&>(dialog).Form();
        form.chkDeinterlace->setFocus();
        // Space ticks the box, then Return accepts the dialog.
        QTest::keyClick(form.chkDeinterlace, Qt::Key_Space);
        QTest::keyClick(form.chkDeinterlace, Qt::Key_Return);
      },
      [&] { return ShowAdjustments(item); });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(item.deinterlace);
}

TEST(UiInputSettings, CancelAfterResetLeavesTheItem) {
  file_item item = Clip(60);
  item.start_sec = 10;
  item.end_sec = 20;
  item.volume_pct = 150;
  // Key_unknown marks the pass that cancels with the Cancel button instead of Escape.
  for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_unknown}) {
    const bool ok = WithModal<bool>(
        [key](QWidget& dialog) {
          auto& d = static_cast<TfrmInputSettings&>(dialog);
          QTest::mouseClick(d.ResetStartButton(), Qt::LeftButton);
          QTest::mouseClick(d.ResetEndButton(), Qt::LeftButton);
          d.Form().trkVolume->setValue(300);
          d.Form().chkDeinterlace->setChecked(true);
          if (key == Qt::Key_Escape)
            QTest::keyClick(&dialog, key);
          else
            QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
        },
        [&] { return ShowAdjustments(item); });
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(item.start_sec, 10);
    EXPECT_DOUBLE_EQ(item.end_sec, 20);
    EXPECT_EQ(item.volume_pct, 150);
    EXPECT_FALSE(item.deinterlace);
  }
}

TEST(UiInputSettings, FileNameOrMergedOutput) {
  file_item item = Clip(10);
  TfrmInputSettings plain(item);
  EXPECT_EQ(plain.windowTitle(), QStringLiteral("Adjustments"));
  EXPECT_EQ(plain.Form().labInputFileName->text(), QStringLiteral("Input file name"));
  EXPECT_EQ(plain.Form().edFileName->text(), QStringLiteral("/media/clip.mkv"));
  // The name is shown read-only.
  EXPECT_TRUE(plain.Form().edFileName->isReadOnly());
  file_item merged;
  merged.is_merged_output = true;
  // A merged item shows "Apply to" and a fixed text instead of a path.
  TfrmInputSettings overall(merged);
  EXPECT_EQ(overall.Form().labInputFileName->text(), QStringLiteral("Apply to"));
  EXPECT_EQ(overall.Form().edFileName->text(), QStringLiteral("Merged Output File"));
}
