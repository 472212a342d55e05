// The output settings dialog driven through its controls.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "encoder/ffmpeg_caps.h"
#include "toolkit/gui_themed_button.h"
#include "ui/output_form.h"
#include "ui/profile_edit_form.h"
#include "ui_output_form.h"
#include "ui_test_support.h"
#include "workflow/app_settings.h"
#include "workflow/input_file_list.h"

namespace {

// Copies the built-in profile with the given id into a new profile that counts as custom: not
// built in, in the custom category, with its own description; ProfileList_AddCustom decides where
// it goes in the list.
void AddCustom(profile_list& list, std::int32_t id, const std::string& desc) {
  auto item = std::make_unique<profile_item>();
  Profile_CopyData(*item, *ProfileList_Get(list, ProfileList_FindBuiltin(list, id)));
  item->data.is_builtin = 0;
  item->data.preset.category = kCategoryCustom;
  item->data.SetDescription(desc);
  ProfileList_AddCustom(list, std::move(item));
}

// rec points at this fixture's list and merge item, so the fixture must outlive any dialog built
// on rec; the guard sends message boxes to host, which records their texts and gives the queued
// answers.
struct output_fixture {
  std::unique_ptr<profile_list> list = ProfileList_Create();
  file_item merge_item;
  output_format_rec rec;
  recording_msg_host host;
  msg_dlg_host_guard guard{&host};
  bool warn = true;

  output_fixture() {
    rec.folder = "/videos/";
    rec.profiles = list.get();
    // Built-in id 0, the MPEG-4 H.264 profile the dialog shows when it opens.
    rec.profile_index = ProfileList_FindBuiltin(*list, 0);
    merge_item.is_merged_output = true;
    rec.merge_item = &merge_item;
  }
};

}  // namespace

TEST(UiOutput, OpensOnTheRecordsProfileAndMergeChoice) {
  // Merge impossible hides both the box and its adjust button; possible shows the box; the adjust
  // button shows only when merge is also on.
  struct mcase {
    bool possible, merge;
    bool box_visible, adjust_visible;
  } cases[] = {{false, false, false, false}, {true, false, true, false}, {true, true, true, true}};
  for (const auto& c : cases) {
    output_fixture f;
    f.rec.merge_possible = c.possible;
    f.rec.merge = c.merge;
    TfrmOutput dialog(f.rec, f.warn);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Convert Files To..."));
    EXPECT_EQ(dialog.Form().comboFormats->currentText(),
              QStringLiteral("    MPEG-4   <H.264 AVC video, AAC audio>"));
    EXPECT_EQ(dialog.Form().edOutputFolder->text(), QStringLiteral("    /videos/"));
    EXPECT_FALSE(dialog.Button("btnDelete")->isEnabled());
    EXPECT_EQ(!dialog.Form().chkMergeFiles->isHidden(), c.box_visible);
    EXPECT_EQ(dialog.Form().chkMergeFiles->isChecked(), c.merge);
    EXPECT_EQ(!dialog.Button("btnMergeAdjust")->isHidden(), c.adjust_visible);
    EXPECT_TRUE(f.host.texts.empty());  // no warning for the box as it was
  }
}

TEST(UiOutput, HeaderRowSelectsTheProfileBelow) {
  output_fixture f;
  TfrmOutput dialog(f.rec, f.warn);
  QComboBox* combo = dialog.Form().comboFormats;
  const int audio = combo->findText(QStringLiteral("Audio"));
  ASSERT_GT(audio, 0);
  // Row "Audio" is a header and never row 0; choosing it moves the choice to the first profile
  // below it, of category 2.
  combo->setCurrentIndex(audio);
  EXPECT_EQ(combo->currentIndex(), audio + 1);
  EXPECT_EQ(dialog.Rules().CurrentProfile()->data.preset.category, 2);
  EXPECT_EQ(ProfileList_Get(*f.list, dialog.Rules().ProfileIndex()),
            dialog.Rules().CurrentProfile());
}

// A format whose encoder this ffmpeg lacks is shown greyed with the reason (its text, read by a
// screen reader too, and its tooltip), and the keys pass over it.
TEST(UiOutput, AFormatWithoutItsEncoderIsShownDisabledWithTheReason) {
  ffmpeg_caps caps;
  caps.all_encoders = false;
  // Every known encoder except libsvtav1 is listed as installed.
  for (const ffmpeg_codec& c : Ffmpeg_Codecs())
    if (c.name != "libsvtav1") caps.encoders.emplace_back(c.name);
  // The caps are global; setting them to nullopt at the end puts them back for the tests that
  // follow.
  Ffmpeg_SetInstalledCaps(caps);
  output_fixture f;
  f.rec.profile_index = ProfileList_FindBuiltin(*f.list, 43);  // MP4 HEVC, just above the AV1s
  TfrmOutput dialog(f.rec, f.warn);
  QComboBox* combo = dialog.Form().comboFormats;
  const QString reason = QStringLiteral("(this computer's ffmpeg has no AV1 encoder)");
  const int av1 =
      combo->findText(QStringLiteral("    MKV AV1   <AV1 video, Opus audio>   ") + reason);
  ASSERT_GT(av1, 0);
  auto* model = qobject_cast<QStandardItemModel*>(combo->model());
  ASSERT_NE(model, nullptr);
  EXPECT_FALSE(model->item(av1)->isEnabled());
  EXPECT_TRUE(model->item(av1)->toolTip().endsWith(reason));
  EXPECT_TRUE(model->item(av1 - 1)->isEnabled());
  ASSERT_EQ(combo->currentIndex(), av1 - 1);
  // Down from MP4 HEVC: both AV1 rows are passed over.
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);
  // From av1 - 1, Down skips av1 and av1 + 1 and lands on av1 + 2, the profile with id 46.
  EXPECT_EQ(combo->currentIndex(), av1 + 2);
  EXPECT_EQ(dialog.Rules().CurrentProfile()->data.preset.id, 46);
  Ffmpeg_SetInstalledCaps(std::nullopt);
}

TEST(UiOutput, DeleteAsksAndSelectsTheNextProfile) {
  output_fixture f;
  // The custom copy of built-in 1 goes to index 0, before the built-ins, which is why
  // profile_index 0 selects it and Delete is enabled.
  AddCustom(*f.list, 1, "Tiny");
  f.rec.profile_index = 0;
  TfrmOutput dialog(f.rec, f.warn);
  kx_themed_button* del = dialog.Button("btnDelete");
  ASSERT_TRUE(del->isEnabled());
  f.host.answers = {msg_result_yes};
  QTest::mouseClick(del, Qt::LeftButton);
  ASSERT_EQ(f.host.texts.size(), 1u);
  // The custom category's name, two spaces, the copied profile's name, and the new description in
  // angle brackets.
  EXPECT_EQ(f.host.texts[0], "Delete output profile \"Custom  WebM <Tiny>\"?");
  // Back to the built-ins only, with the choice on the next profile, the MPEG-4 built-in, where
  // Delete is off again.
  EXPECT_EQ(ProfileList_Count(*f.list), Ffmpeg_PresetCount());
  EXPECT_EQ(dialog.Form().comboFormats->currentText(),
            QStringLiteral("    MPEG-4   <H.264 AVC video, AAC audio>"));
  EXPECT_FALSE(del->isEnabled());
}

TEST(UiOutput, CloseKeepsTheChosenFolderAndProfile) {
  output_fixture f;
  QTemporaryDir dir;
  const QString chosen = dir.path();
  app_settings settings;
  const bool started = WithModal<bool>(
      [&](QWidget& dialog) {
        auto& d = static_cast<TfrmOutput&>(dialog);
        // Queued before the click, the timer fires once the folder chooser's own modal loop runs,
        // and answers it with the temporary folder.
        QTimer::singleShot(0, [chosen] {
          auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
          ASSERT_NE(files, nullptr);
          EXPECT_EQ(files->windowTitle(), QStringLiteral("Select Output Folder"));
          files->setDirectory(chosen);
          QMetaObject::invokeMethod(files, "accept");
        });
        QTest::mouseClick(d.Button("btnFolderChoose"), Qt::LeftButton);
        EXPECT_EQ(d.Form().edOutputFolder->text(),
                  QStringLiteral("    ") + chosen + QLatin1Char('/'));
        d.Form().comboFormats->setCurrentIndex(
            d.Form().comboFormats->findText(QStringLiteral("    MP3   <MPEG Audio Layer III>")));
        // Cancel reports no start, yet the record keeps the chosen folder, with a slash added, and
        // the profile, id 15 being the MP3 chosen above.
        QTest::mouseClick(d.Button("btnCancel"), Qt::LeftButton);
      },
      [&] { return ShowOutput(f.rec, settings); });
  EXPECT_FALSE(started);
  EXPECT_FALSE(f.rec.start);
  EXPECT_EQ(f.rec.folder, chosen.toStdString() + "/");
  EXPECT_EQ(f.rec.profile_index, ProfileList_FindBuiltin(*f.list, 15));

  // Start Conversion (Enter) reports the start.
  const bool again =
      WithModal<bool>([](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Return); },
                      [&] { return ShowOutput(f.rec, settings); });
  // Enter presses Start Conversion on the reopened dialog, which reports a start.
  EXPECT_TRUE(again);
  EXPECT_TRUE(f.rec.start);
}

TEST(UiOutput, MergeWarningUntilDontShowAlsoAfterRestart) {
  QTemporaryDir dir;
  settings_location where = Settings_Locate(dir.path().toStdString() + "/App");
  where.user_folder = dir.path().toStdString() + "/user/";  // never the real one
  where.data_folder = where.user_folder;
  output_fixture f;
  f.rec.merge_possible = true;
  // Each tick opens the dialog and turns merging off and on, the change that warns; host answers
  // OK and, with dont_show, also ticks "Don't show this message again".
  auto tick = [&](app_settings& settings, bool dont_show) {
    f.host.dont_show = dont_show;
    f.host.answers = {msg_result_ok};
    WithModal<bool>(
        [](QWidget& dialog) {
          auto& d = static_cast<TfrmOutput&>(dialog);
          // Unchecking first makes setChecked(true) a change even when the box opens checked, as
          // it does once the record keeps merge on.
          d.Form().chkMergeFiles->setChecked(false);
          d.Form().chkMergeFiles->setChecked(true);
          EXPECT_FALSE(d.Button("btnMergeAdjust")->isHidden());
          QTest::keyClick(&dialog, Qt::Key_Escape);
        },
        [&] { return ShowOutput(f.rec, settings); });
  };
  {
    app_settings settings;
    settings.Load(where, *f.list);
    tick(settings, false);
    EXPECT_EQ(f.host.texts.size(), 1u);
    tick(settings, true);  // shown, and "Don't show this message again"
    EXPECT_EQ(f.host.texts.size(), 2u);
    EXPECT_EQ(f.host.texts.back(), text_merge_warning);
    tick(settings, false);
    EXPECT_EQ(f.host.texts.size(), 2u);
    EXPECT_TRUE(f.rec.merge);  // kept after Close
    // Save returns the path it wrote, here the settings file in the temporary folder.
    EXPECT_EQ(settings.Save(where, *f.list), where.SettingsFile());
  }
  app_settings restarted;
  restarted.Load(where, *f.list);
  // The Don't show choice was saved, so after a restart the merge warning is off and the next tick
  // shows nothing.
  EXPECT_FALSE(restarted.WarnMergeParams());
  tick(restarted, false);
  EXPECT_EQ(f.host.texts.size(), 2u);
}

TEST(UiOutput, CustomizeAndOverallAdjustments) {
  output_fixture f;
  f.rec.merge_possible = true;
  f.rec.merge = true;
  f.merge_item.file_duration_sec = 100;
  f.merge_item.end_sec = 100;
  TfrmOutput dialog(f.rec, f.warn);
  dialog.show();
  // The editor saves a new custom profile, which the chooser then shows.
  QTimer::singleShot(0, [] {
    auto* editor = qobject_cast<TfrmEditFormat*>(QApplication::activeModalWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
  });
  // Customize on a built-in saves a new custom profile at list index 0, shown at combo row 1 below
  // the Custom header at row 0; its description is the built-in's plus ", Custom #1".
  QTest::mouseClick(dialog.Button("btnCustomize"), Qt::LeftButton);
  EXPECT_EQ(dialog.Form().comboFormats->itemText(0), QStringLiteral("Custom"));
  EXPECT_EQ(dialog.Form().comboFormats->currentIndex(), 1);
  EXPECT_EQ(dialog.Rules().ProfileIndex(), 0);
  EXPECT_TRUE(dialog.Button("btnDelete")->isEnabled());
  EXPECT_EQ(ProfileList_Get(*f.list, 0)->data.preset.description,
            "H.264 AVC video, AAC audio, Custom #1");

  // Overall adjustments edit the merge item; OK keeps them.
  QTimer::singleShot(0, [] {
    QWidget* adjust = QApplication::activeModalWidget();
    ASSERT_NE(adjust, nullptr);
    EXPECT_EQ(adjust->windowTitle(), QStringLiteral("Adjustments"));
    adjust->findChild<QCheckBox*>(QStringLiteral("chkDeinterlace"))->setChecked(true);
    adjust->findChild<QCheckBox*>(QStringLiteral("chkDeinterlace"))->setFocus();
    QTest::keyClick(adjust, Qt::Key_Return);
  });
  QTest::mouseClick(dialog.Button("btnMergeAdjust"), Qt::LeftButton);
  EXPECT_TRUE(f.merge_item.deinterlace);
}

// Choose with the keyboard, then Enter: the conversion starts rather than the chooser opening
// again (the focus moved on to Start Conversion).
TEST(UiOutput, EnterAfterChoosingAFolderStarts) {
  output_fixture f;
  QTemporaryDir dir;
  const QString chosen = dir.path();
  app_settings settings;
  int choosers = 0;
  // Shared so the timer below, should it fire after this body has ended, still reads a live flag
  // and does nothing once it is false.
  auto armed = std::make_shared<bool>(true);
  const bool started = WithModal<bool>(
      [&](QWidget& dialog) {
        auto& d = static_cast<TfrmOutput&>(dialog);
        QTimer::singleShot(0, [chosen, &choosers] {
          auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
          ASSERT_NE(files, nullptr);
          // Counts each folder chooser that opens; exactly one must.
          ++choosers;
          files->setDirectory(chosen);
          QMetaObject::invokeMethod(files, "accept");
        });
        d.Button("btnFolderChoose")->setFocus();
        // Space presses the focused button, which opens the chooser that the timer above answers.
        QTest::keyClick(&dialog, Qt::Key_Space);
        // The dialog's focus is on Start (it becomes active again a little later).
        EXPECT_EQ(dialog.focusWidget(), d.Button("btnStart"));
        // Should Enter open the chooser again, nothing answers it: leave it then.
        QTimer::singleShot(0, [&choosers, armed] {
          // A chooser opened by Enter would block the test; this rejects it and counts it, so the
          // count below shows that it opened.
          if (!*armed) return;
          if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            ++choosers;
            files->reject();
          }
        });
        QTest::keyClick(&dialog, Qt::Key_Return);
        // If Enter did not start, Cancel closes the dialog so WithModal returns, and started then
        // reads false.
        if (dialog.isVisible()) QTest::mouseClick(d.Button("btnCancel"), Qt::LeftButton);
      },
      [&] { return ShowOutput(f.rec, settings); });
  *armed = false;
  EXPECT_EQ(choosers, 1);
  EXPECT_TRUE(started);
  EXPECT_EQ(f.rec.folder, chosen.toStdString() + "/");
}
