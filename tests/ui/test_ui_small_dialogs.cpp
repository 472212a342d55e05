// The Options dialog and the about box.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "toolkit/gui_themed_button.h"
#include "ui/about_form.h"
#include "ui/settings_form.h"
#include "ui_about_form.h"
#include "ui_settings_form.h"
#include "ui_test_support.h"
#include "workflow/app_settings.h"

namespace {

// Each of the four names must match a QCheckBox child of the dialog. Toggling from the state
// checked in the first test turns three boxes off and sound on.
void TickAllOpposite(QWidget& dialog) {
  for (const char* name : {"chkAutoExplore", "chkPlaySound", "chkWarnMerge", "chkNotify"})
    dialog.findChild<QCheckBox*>(QLatin1String(name))->toggle();
}

}  // namespace

// Runs twice. OK (Return) must make ShowOptions return true and store every changed tick and the
// jobs choice. Cancel (Escape) must return false and leave the settings as they were.
TEST(UiOptions, OkStoresTheTicksCancelNothing) {
  struct ocase {
    bool ok;
    bool expect_stored;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    app_settings settings;
    // With sound off, the dialog opens with one box unticked among four, so toggling all of them
    // gives each box its own expected result.
    settings.SetPlaySound(false);  // true, false, true
    const bool result = WithModal<bool>(
        [&](QWidget& dialog) {
          auto* form = qobject_cast<TfrmOptions*>(&dialog);
          ASSERT_NE(form, nullptr);
          EXPECT_TRUE(form->Form().chkAutoExplore->isChecked());
          EXPECT_FALSE(form->Form().chkPlaySound->isChecked());
          EXPECT_TRUE(form->Form().chkWarnMerge->isChecked());
          EXPECT_TRUE(form->Form().chkNotify->isChecked());
          // Automatic, then every count from 1 to the cores.
          QComboBox* jobs = form->Form().cmbJobs;
          // For example, 8 cores give 9 entries: "Automatic" at index 0, then "1" to "8".
          ASSERT_EQ(jobs->count(), 1 + Settings_CoreCount());
          EXPECT_EQ(jobs->currentText(), QStringLiteral("Automatic"));
          EXPECT_EQ(jobs->itemText(1), QStringLiteral("1"));
          EXPECT_EQ(jobs->itemText(jobs->count() - 1), QString::number(Settings_CoreCount()));
          // Index 1 is one job, which OK stores as ConvertJobs 1. After Cancel the untouched value
          // 0 remains, the one the combo showed as Automatic.
          jobs->setCurrentIndex(1);
          TickAllOpposite(dialog);
          // WithModal runs this script from a zero timer once ShowOptions has the dialog up, so
          // the key reaches the dialog inside its modal loop.
          QTest::keyClick(&dialog, c.ok ? Qt::Key_Return : Qt::Key_Escape);
        },
        [&] { return ShowOptions(settings); });
    EXPECT_EQ(result, c.ok);
    // When stored, the three boxes that were ticked read false and sound reads true; otherwise the
    // starting values remain.
    EXPECT_EQ(settings.AutoExplore(), !c.expect_stored);
    EXPECT_EQ(settings.PlaySound(), c.expect_stored);
    EXPECT_EQ(settings.WarnMergeParams(), !c.expect_stored);
    EXPECT_EQ(settings.NotifyBatchEnd(), !c.expect_stored);
    EXPECT_EQ(settings.ConvertJobs(), c.expect_stored ? 1 : 0);
  }
}

// A form nobody touches must map a stored count back to its entry (8 cores to the text "8") and
// store it back unchanged, together with the unticked notify box.
TEST(UiOptions, FilesAtOnceShowsTheStoredCountAndKeepsItWhenUntouched) {
  const int cores = Settings_CoreCount();
  app_settings settings;
  settings.SetConvertJobs(cores);
  settings.SetNotifyBatchEnd(false);
  {
    TfrmOptions form(settings);
    EXPECT_EQ(form.Form().cmbJobs->currentText(), QString::number(cores));
    EXPECT_FALSE(form.Form().chkNotify->isChecked());
    // The form is destroyed at the end of this block, so the checks below read only what Store
    // wrote.
    form.Store(settings);
  }
  EXPECT_EQ(settings.ConvertJobs(), cores);
  EXPECT_FALSE(settings.NotifyBatchEnd());
}

// Iterates settings_table: a flag declared with a check box is covered here without a word.
TEST(UiOptions, EveryDeclaredCheckBoxShowsItsSettingAndOkStoresIt) {
  // Every flag is set true in one pass and false in the other, so a box that ignores its setting
  // fails one of the two passes.
  for (const bool stored : {true, false}) {
    app_settings settings;
    std::vector<std::pair<std::size_t, QCheckBox*>> boxes;
    // Only flag settings with a non-empty option_box have a check box; every other row is skipped
    // here and below.
    for (std::size_t i = 0; i < settings_table.size(); ++i)
      if (settings_table[i].type == setting_type::flag && !settings_table[i].option_box.empty())
        settings.SetFlag(flag_setting::At(i), stored);
    TfrmOptions form(settings);
    for (std::size_t i = 0; i < settings_table.size(); ++i) {
      const setting_decl& d = settings_table[i];
      if (d.type != setting_type::flag || d.option_box.empty()) continue;
      // The lookup uses the table's option_box as the object name, so that name and the form's
      // object name must match exactly.
      auto* box = form.findChild<QCheckBox*>(QString::fromUtf8(d.option_box));
      ASSERT_NE(box, nullptr) << "no check box " << d.option_box << " for " << d.key;
      EXPECT_EQ(box->isChecked(), stored) << d.key;
      boxes.emplace_back(i, box);
    }
    // One under the other in the table's order and the tab order, every control whole inside
    // the dialog and none over another.
    const QList<QWidget*> controls = form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // This covers all direct children, not just the check boxes. Each pair is compared in both
    // orders, so any overlap is reported twice.
    for (QWidget* a : controls) {
      EXPECT_TRUE(form.rect().contains(a->geometry())) << a->objectName().toStdString();
      for (QWidget* b : controls) {
        if (a != b) {
          EXPECT_FALSE(a->geometry().intersects(b->geometry()))
              << a->objectName().toStdString() << " over " << b->objectName().toStdString();
        }
      }
    }
    // Boxes that follow each other in the table must also follow each other downward on screen and
    // in the focus chain.
    for (std::size_t k = 1; k < boxes.size(); ++k) {
      EXPECT_GT(boxes[k].second->y(), boxes[k - 1].second->y());
      EXPECT_EQ(boxes[k - 1].second->nextInFocusChain(), boxes[k].second);
    }
    // After toggling and Store, every flag must read the opposite of the value set at the start of
    // this pass.
    for (const auto& [setting, box] : boxes) box->toggle();
    form.Store(settings);
    for (const auto& [setting, box] : boxes)
      EXPECT_EQ(settings.Flag(flag_setting::At(setting)), !stored) << settings_table[setting].key;
  }
}

TEST(UiAbout, TextsAndTheTitleLink) {
  // While this object lives it stands for the desktop, so the link click is recorded in opened and
  // nothing is actually opened.
  recording_os_services desktop;
  TfrmAbout about;
  EXPECT_EQ(about.windowTitle(), QStringLiteral("App Info"));
  EXPECT_EQ(about.Form().labTitle->text(), QStringLiteral("Flenmark"));
  EXPECT_EQ(about.Form().labDate->text(), QStringLiteral("Version 2015, released on 2015-03-09"));
  EXPECT_EQ(about.Form().labFFmpeg->text(),
            QStringLiteral("This software uses libraries from the FFmpeg project."));
  EXPECT_EQ(about.Form().labTitle->cursor().shape(), Qt::PointingHandCursor);
  about.show();
  QTest::mouseClick(about.Form().labTitle, Qt::LeftButton);
  ASSERT_EQ(desktop.opened.size(), 1u);
  // The recorded target must equal the address OpenLink_Address builds for "home_page" and carry
  // that id as url_id.
  EXPECT_EQ(desktop.opened[0], OpenLink_Address("home_page"));
  EXPECT_NE(desktop.opened[0].find("url_id=home_page"), std::string::npos);
  QTest::mouseClick(about.Form().labDate, Qt::LeftButton);  // not a link
  // The date label is no link, so the count stays at the single title click.
  EXPECT_EQ(desktop.opened.size(), 1u);
  // Return accepts the dialog, which sets its result and hides it.
  QTest::keyClick(&about, Qt::Key_Return);
  EXPECT_EQ(about.result(), QDialog::Accepted);
  EXPECT_FALSE(about.isVisible());
}
