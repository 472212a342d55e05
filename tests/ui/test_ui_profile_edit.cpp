// The profile editor driven through its controls.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "toolkit/gui_themed_button.h"
#include "ui/profile_edit_form.h"
#include "ui_profile_edit_form.h"
#include "ui_test_support.h"
#include "workflow/app_settings.h"

namespace {

// Index of the built-in profile with this preset name; custom profiles of the same name are passed
// over; -1 when none matches.
int Builtin(const profile_list& list, std::string_view name) {
  for (int i = 0; i < ProfileList_Count(list); ++i) {
    const auto& d = ProfileList_Get(list, i)->data;
    if (d.is_builtin != 0 && d.preset.name == name) return i;
  }
  return -1;
}

// All item texts in row order, so whole lists can be compared at once.
QStringList Items(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

}  // namespace

TEST(UiProfileEdit, OpensAudioOnlyAndVideoProfiles) {
  auto list = ProfileList_Create();
  // MP3 is audio only, so the video group and the resolution fields are off and empty.
  TfrmEditFormat mp3(*list, Builtin(*list, "MP3"));
  auto& f = mp3.Form();
  EXPECT_EQ(mp3.windowTitle(), QStringLiteral("Custom Output Format"));
  EXPECT_FALSE(f.boxVideo->isEnabled());
  EXPECT_FALSE(f.edResX->isEnabled());
  EXPECT_TRUE(f.edResX->text().isEmpty());
  EXPECT_TRUE(f.edResY->text().isEmpty());
  EXPECT_EQ(f.lstAudioFormat->count(), 17);
  EXPECT_EQ(f.lstAudioFormat->currentText(), QStringLiteral("Auto"));
  // Editing a built-in saves a new profile: Save as new is checked and cannot be unticked.
  EXPECT_TRUE(f.chkSaveAsNew->isChecked());
  EXPECT_FALSE(f.chkSaveAsNew->isEnabled());
  EXPECT_EQ(f.labOrigName->text(), QStringLiteral("Original name: MP3 <MPEG Audio Layer III>"));
  mp3.show();
  // With video off, focus starts on the audio format; for DVD PAL below it starts on the width.
  EXPECT_EQ(mp3.focusWidget(), f.lstAudioFormat);

  TfrmEditFormat dvd(*list, Builtin(*list, "DVD PAL"));
  EXPECT_TRUE(dvd.Form().boxVideo->isEnabled());
  EXPECT_EQ(dvd.Form().edResX->text(), QStringLiteral("720"));
  EXPECT_EQ(dvd.Form().edVideoFPS->currentText(), QStringLiteral("25"));
  EXPECT_FALSE(dvd.Form().lstVideoEncodingSpeed->isEnabled());  // no speed choice
  EXPECT_EQ(dvd.Form().lstAudioFormat->currentText(), QStringLiteral("Stereo  48000 Hz"));
  dvd.show();
  EXPECT_EQ(dvd.focusWidget(), dvd.Form().edResX);
}

TEST(UiProfileEdit, LeavingFieldsNormalises) {
  auto list = ProfileList_Create();
  // Worked cases: 5000 in edResX for 3GP Minimal becomes Auto, 721 for MPEG-2 becomes 724, letters
  // in the frame rate and a bitrate typed with its unit both become Auto.
  struct fcase {
    const char* profile;
    const char* field;
    const char* typed;
    const char* shown;
  } cases[] = {{"3GP Minimal", "edResX", "5000", "Auto"},
               {"MPEG-2", "edResX", "721", "724"},
               {"MPEG-4", "edVideoFPS", "abc", "Auto"},
               {"MPEG-4", "edVideoBitRate", "1500 kbps", "Auto"}};
  for (const auto& c : cases) {
    TfrmEditFormat dialog(*list, Builtin(*list, c.profile));
    dialog.show();
    // Focus changes only reach an active window, so the test waits for that before moving focus
    // out of the field.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QWidget* field = dialog.findChild<QWidget*>(QLatin1String(c.field));
    auto* edit = qobject_cast<QLineEdit*>(field);
    // Each field is either a line edit or an editable combo box, and the check reads whichever
    // cast succeeded.
    auto* combo = qobject_cast<QComboBox*>(field);
    field->setFocus();
    if (edit != nullptr) edit->setText(QLatin1String(c.typed));
    if (combo != nullptr) combo->setEditText(QLatin1String(c.typed));
    dialog.Form().edNewDesc->setFocus();  // leaves the field
    EXPECT_EQ(edit != nullptr ? edit->text() : combo->currentText(), QLatin1String(c.shown))
        << c.profile << " " << c.field;
  }
}

TEST(UiProfileEdit, DescriptionLimitCountsCharactersAndCutsOnlyWhatIsInserted) {
  auto list = ProfileList_Create();
  TfrmEditFormat dialog(*list, Builtin(*list, "MPEG-4"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  QLineEdit* edit = dialog.Form().edNewDesc;
  edit->setFocus();
  const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
  // The limit is 64 characters counted as code points: 70 emoji are cut to 64; a full field takes
  // nothing; with 62 characters and the cursor at 60, a ten-character paste keeps "01" and the
  // "zz" after it stays; after 63 letters two emoji give one, 65 UTF-16 units yet 64 characters.
  struct {
    const char* name;
    QString start;
    int cursor;
    QString typed;  // inserted as one edit, as typing or pasting does
    QString shown;
  } cases[] = {
      {"sixty-four emoji fit", QString(), 0, face.repeated(70), face.repeated(64)},
      {"typing into a full field is refused", QString(64, u'a'), 10, QStringLiteral("b"),
       QString(64, u'a')},
      {"a paste keeps what fits, the text after it stays", QString(60, u'a') + QStringLiteral("zz"),
       60, QStringLiteral("0123456789"), QString(60, u'a') + QStringLiteral("01zz")},
      {"an emoji is never halved", QString(63, u'a'), 63, face + face, QString(63, u'a') + face},
  };
  for (const auto& c : cases) {
    edit->setText(c.start);
    edit->setCursorPosition(c.cursor);
    edit->insert(c.typed);
    EXPECT_EQ(edit->text(), c.shown) << c.name;
    // The rules' description follows the field after every edit.
    EXPECT_EQ(std::string(dialog.Rules().Values().description), c.shown.toStdString()) << c.name;
  }
}

TEST(UiProfileEdit, ALongerStoredDescriptionIsShownWhole) {
  // A description longer than the limit (a hand-edited settings file), emoji in it.
  auto list = ProfileList_Create();
  {
    // Saving the built-in through the rules makes a custom copy at index 0, which the test then
    // gives an over-long description.
    profile_edit_rules r(*list, ProfileList_FindBuiltin(*list, 0));
    ASSERT_TRUE(r.Save());
  }
  const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
  // 40 emoji and 50 letters: 90 characters and 130 UTF-16 units, over the limit of 64.
  const QString stored = face.repeated(40) + QString(50, u'x');
  ProfileList_Get(*list, 0)->data.SetDescription(stored.toStdString());
  TfrmEditFormat dialog(*list, 0);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  QLineEdit* edit = dialog.Form().edNewDesc;
  EXPECT_EQ(edit->text(), stored);
  EXPECT_EQ(std::string(dialog.Rules().Values().description), stored.toStdString());
  // Only what an edit adds is limited: typing into it is refused, deleting works.
  edit->setFocus();
  // Cursor to the end without selecting.
  edit->end(false);
  QTest::keyClick(edit, Qt::Key_A);
  EXPECT_EQ(edit->text(), stored);
  // Backspace removes the last x; shrinking an over-long text is allowed.
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->text(), stored.chopped(1));
}

TEST(UiProfileEdit, AudioFormatRefillsBitrates) {
  auto list = ProfileList_Create();
  TfrmEditFormat dialog(*list, Builtin(*list, "WebM"));
  auto& f = dialog.Form();
  // WebM's current audio format offers only Auto as bitrate.
  EXPECT_EQ(Items(f.lstAudioBitRate), QStringList{QStringLiteral("Auto")});
  // Choosing stereo 8000 Hz refills the bitrates: Auto, then 12 kbps up to 80 kbps.
  f.lstAudioFormat->setCurrentIndex(f.lstAudioFormat->findText(QStringLiteral("Stereo  8000 Hz")));
  const QStringList rates = Items(f.lstAudioBitRate);
  ASSERT_GE(rates.size(), 3);
  EXPECT_EQ(rates[0], QStringLiteral("Auto"));
  EXPECT_EQ(rates[1], QStringLiteral("12 kbps"));
  EXPECT_EQ(rates.back(), QStringLiteral("80 kbps"));
  f.lstAudioBitRate->setCurrentIndex(1);
  // Row 1, 12 kbps, reaches the rules together with the 8000 Hz rate.
  EXPECT_EQ(dialog.Rules().Values().audio_bitrate, 12);
  EXPECT_EQ(dialog.Rules().Values().sample_rate, 8000);
}

TEST(UiProfileEdit, OkTwiceOnABuiltinMakesTwoCustomProfiles) {
  auto list = ProfileList_Create();
  for (const char* expected :
       {"H.264 AVC video, AAC audio, Custom #1", "H.264 AVC video, AAC audio, Custom #2"}) {
    // Built-in 0 each pass, so each OK saves a new custom copy rather than editing the one before.
    int index = ProfileList_FindBuiltin(*list, 0);
    const bool ok = WithModal<bool>(
        [](QWidget& dialog) {
          auto& f = static_cast<TfrmEditFormat&>(dialog).Form();
          f.edResX->setFocus();
          f.edResX->setText(QStringLiteral("640"));
          QTest::keyClick(f.edResX, Qt::Key_Return);  // OK takes the value first
        },
        [&] { return EditProfile(*list, index); });
    ASSERT_TRUE(ok);
    // After OK, index names the saved profile.
    const auto& saved = ProfileList_Get(*list, index)->data;
    EXPECT_EQ(saved.preset.description, expected);
    EXPECT_EQ(saved.preset.width, 640);
    EXPECT_EQ(saved.preset.category, kCategoryCustom);
  }
  // Both copies sit before the built-ins, at 0 and 1; the built-in itself keeps its width of -1.
  EXPECT_EQ(ProfileList_FirstNonCustom(*list), 2);  // both before the built-in profiles
  EXPECT_EQ(ProfileList_Get(*list, ProfileList_FindBuiltin(*list, 0))->data.preset.width, -1);

  // Both come back from config.xml.
  QTemporaryDir dir;
  settings_location where = Settings_Locate(dir.path().toStdString() + "/App");
  where.user_folder = dir.path().toStdString() + "/user/";  // never the real one
  where.data_folder = where.user_folder;
  app_settings settings;
  // Save returns the file it wrote, which must be the settings file in the temporary folder.
  ASSERT_EQ(settings.Save(where, *list), where.SettingsFile());
  auto read = ProfileList_Create();
  app_settings again;
  // Loaded into a fresh list: both customs come back first, in the same order, with their width.
  again.Load(where, *read);
  ASSERT_EQ(ProfileList_FirstNonCustom(*read), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ProfileList_Get(*read, i)->data.preset.description,
              ProfileList_Get(*list, i)->data.preset.description);
    EXPECT_EQ(ProfileList_Get(*read, i)->data.preset.width, 640);
  }

  // Cancel leaves the list alone.
  int index = 0;
  // Escape cancels: the changed description, the index and the count all stay as they were.
  const bool ok = WithModal<bool>(
      [](QWidget& dialog) {
        auto& f = static_cast<TfrmEditFormat&>(dialog).Form();
        f.edNewDesc->setText(QStringLiteral("Changed"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
      },
      [&] { return EditProfile(*list, index); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(ProfileList_Count(*list), Ffmpeg_PresetCount() + 2);
  EXPECT_EQ(ProfileList_Get(*list, 0)->data.preset.description,
            "H.264 AVC video, AAC audio, Custom #1");
}

TEST(UiProfileEdit, CustomProfileSavedInPlace) {
  auto list = ProfileList_Create();
  int index = ProfileList_FindBuiltin(*list, 0);
  {
    profile_edit_rules r(*list, index);
    ASSERT_TRUE(r.Save());
  }
  index = 0;
  const bool ok = WithModal<bool>(
      [](QWidget& dialog) {
        auto& f = static_cast<TfrmEditFormat&>(dialog).Form();
        // On a custom profile Save as new starts unticked and can be ticked; left unticked, OK
        // overwrites the profile.
        EXPECT_FALSE(f.chkSaveAsNew->isChecked());
        EXPECT_TRUE(f.chkSaveAsNew->isEnabled());
        f.edNewDesc->setText(QStringLiteral("Phone"));
        QTest::mouseClick(static_cast<TfrmEditFormat&>(dialog).OkButton(), Qt::LeftButton);
      },
      [&] { return EditProfile(*list, index); });
  ASSERT_TRUE(ok);
  EXPECT_EQ(index, 0);
  // No new profile: still one custom plus the built-ins, now described as Phone.
  EXPECT_EQ(ProfileList_Count(*list), Ffmpeg_PresetCount() + 1);
  EXPECT_EQ(ProfileList_Get(*list, 0)->data.preset.description, "Phone");
}

TEST(UiProfileEdit, ResolutionMenuOffersWhatTheFormatTakes) {
  auto list = ProfileList_Create();
  TfrmEditFormat dialog(*list, Builtin(*list, "DVD PAL"));
  dialog.show();
  QStringList offered;
  // Fires once the menu from the resolution button is the active popup; it records the entries
  // other than separators and picks Original Size.
  QTimer::singleShot(0, [&offered] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* original = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      offered << a->text();
      if (a->text() == QStringLiteral("Original Size")) original = a;
    }
    ASSERT_NE(original, nullptr);
    original->trigger();
    menu->close();
  });
  QTest::mouseClick(dialog.ChooseResolutionButton(), Qt::LeftButton);
  // For DVD PAL only the original size and the one PAL size are offered.
  EXPECT_EQ(offered, (QStringList{QStringLiteral("Original Size"),
                                  QStringLiteral("720x576  (European PAL/SECAM DVD)")}));
  // Original Size shows as Auto in both fields.
  EXPECT_EQ(dialog.Form().edResX->text(), QStringLiteral("Auto"));
  EXPECT_EQ(dialog.Form().edResY->text(), QStringLiteral("Auto"));
}

TEST(UiProfileEdit, EnterInAComboCommitsItsText) {
  auto list = ProfileList_Create();
  int index = ProfileList_FindBuiltin(*list, 0);
  const bool ok = WithModal<bool>(
      [](QWidget& dialog) {
        auto& f = static_cast<TfrmEditFormat&>(dialog).Form();
        f.edVideoFPS->setFocus();
        // Return both keeps the typed rate and accepts with OK, so the profile stores 29.97.
        f.edVideoFPS->setEditText(QStringLiteral("29.97"));
        QTest::keyClick(f.edVideoFPS, Qt::Key_Return);
      },
      [&] { return EditProfile(*list, index); });
  ASSERT_TRUE(ok);
  EXPECT_NEAR(ProfileList_Get(*list, index)->data.preset.fps, 29.97, 1e-9);

  // Text typed into a box is never added to its list.
  TfrmEditFormat dialog(*list, ProfileList_FindBuiltin(*list, 0));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  QComboBox* fps = dialog.Form().edVideoFPS;
  const int rows = fps->count();
  fps->setFocus();
  fps->setEditText(QStringLiteral("abc"));
  // An editable QComboBox by default adds its text as a new row on Return; the unchanged count
  // shows that does not happen here.
  QTest::keyClick(fps, Qt::Key_Return);
  EXPECT_EQ(fps->count(), rows);
}
