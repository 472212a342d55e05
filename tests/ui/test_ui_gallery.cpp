// Every dialog at 96 and at 192 pixels per inch: each visible text fits inside its control
// (measured with the control's font) and each dialog fits a 1024 x 600 work area; a failure
// names the control. The pictures go to <build>/gallery for people to look at: about,
// options, adjustments, output, profile editor and the messages the window shows, each as
// <name>-1x.png and <name>-2x.png.
#include <gtest/gtest.h>

#include <memory>

#include "../toolkit/gallery_check.h"
#include "encoder/ffmpeg_tools.h"
#include "foundation/msg_dlg.h"
#include "foundation/os_utils.h"
#include "toolkit/gui_msg_form.h"
#include "ui/main_form_rules.h"
#include "workflow/adjustments_rules.h"

#include "ui/about_form.h"
#include "ui/input_settings_form.h"
#include "ui/output_form.h"
#include "ui/profile_edit_form.h"
#include "ui/settings_form.h"
#include "ui_test_support.h"
#include "workflow/app_settings.h"
#include "workflow/input_file_list.h"

namespace {

// Draws the window into the gallery and checks that it fits, at one ratio.
void SaveAndCheck(QWidget& window, const QString& name, qreal ratio) {
  // The trace names the dialog and the resolution in every failure inside.
  SCOPED_TRACE(name.toStdString() + (ratio == 1.0 ? " at 96 dpi" : " at 192 dpi"));
  Gallery_Save(window, name, ratio);
  // An empty list means no text overflows its control.
  EXPECT_EQ(Gallery_TextOverflows(window), std::vector<std::string>{});
  // The 1024 x 600 limit is checked only at 96 dpi.
  if (ratio == 1.0) {
    EXPECT_EQ(Gallery_TooBigFor1024x600(window), "");
  }
}

}  // namespace

TEST(UiGallery, SmallDialogs) {
  for (const qreal ratio : {1.0, 2.0}) {
    TfrmAbout about;
    // The saved picture is scaled by the ratio. A dialog 400 wide gives 400 pixels at 1.0 and 800
    // at 2.0.
    EXPECT_EQ(Gallery_Save(about, QStringLiteral("about"), ratio).width(),
              static_cast<int>(about.width() * ratio));
    app_settings settings;
    settings.SetPlaySound(false);
    TfrmOptions options(settings);
    SaveAndCheck(options, QStringLiteral("options"), ratio);
    // The about picture is saved again under the same name, this time with the checks.
    SaveAndCheck(about, QStringLiteral("about"), ratio);
  }
}

TEST(UiGallery, Adjustments) {
  for (const qreal ratio : {1.0, 2.0}) {
    file_item item;
    // A long path and a duration of 754.2 seconds test how the dialog lays out wide content.
    item.SetInputPath("/home/user/Videos/Holiday 2014/Beach at sunset (long version).mkv");
    item.file_duration_sec = 754.2;
    item.start_sec = 12;
    item.end_sec = 754.2;
    TfrmInputSettings dialog(item);
    SaveAndCheck(dialog, QStringLiteral("adjustments"), ratio);
  }
}

TEST(UiGallery, ProfileEditor) {
  auto list = ProfileList_Create();
  for (const qreal ratio : {1.0, 2.0}) {
    TfrmEditFormat video(*list, ProfileList_FindBuiltin(*list, 0));
    SaveAndCheck(video, QStringLiteral("profile-editor"), ratio);
    TfrmEditFormat audio(*list, ProfileList_FindBuiltin(*list, 15));
    SaveAndCheck(audio, QStringLiteral("profile-editor-audio"), ratio);
  }
}

TEST(UiGallery, Output) {
  auto list = ProfileList_Create();
  file_item merge_item;
  merge_item.is_merged_output = true;
  output_format_rec rec;
  rec.folder = "/home/user/Videos/Flenmark/";
  rec.profiles = list.get();
  rec.profile_index = ProfileList_FindBuiltin(*list, 0);
  rec.merge_possible = true;
  rec.merge = true;
  rec.merge_item = &merge_item;
  // The same flag is passed to each dialog in turn.
  bool warn = true;
  for (const qreal ratio : {1.0, 2.0}) {
    TfrmOutput dialog(rec, warn);
    SaveAndCheck(dialog, QStringLiteral("output"), ratio);
  }
}

// The messages the window and its dialogs show, made by the functions that make them, with
// long real-looking names.
TEST(UiGallery, Messages) {
  // Three failed items, each with its own reason, feed both the failed-files list and the single
  // row's failure text.
  file_list files;
  const char* const paths[] = {"/home/user/Videos/Holiday 2014/Beach at sunset.mkv",
                               "/home/user/Videos/Holiday 2014/Deleted after adding.avi",
                               "/media/user/CARD/DCIM/100MEDIA/VID_20260712_181544.mp4"};
  const char* const reasons[] = {
      "No space left on device",
      "/home/user/Videos/Holiday 2014/Deleted after adding.avi: No such file or directory",
      "The start point is at or beyond the end of the file: nothing to convert."};
  for (int i = 0; i < 3; ++i) {
    auto item = std::make_unique<file_item>();
    item->SetInputPath(paths[i]);
    item->status = status_error;
    item->reason = reasons[i];
    files.InsertItem(i, std::move(item));
  }
  const std::string long_file =
      "/home/user/Videos/Holiday_2026_Recording_Part_1_of_3_with_the_"
      "whole_family_at_the_lake_house_full_length.mkv";
  const struct {
    const char* name;
    std::string text;
  } messages[] = {
      {"message-failed-files",
       FailedFilesMessage_Text("Error converting these input files:", files)},
      {"message-why-failed", MainRow_FailureText(files, 1)},
      {"message-no-program", Shell_NoProgramText(long_file)},
      {"message-no-program-address",
       Shell_NoProgramText("https://www.example.org/flenmark/"
                           "?app=clipfold&ver=2015&url_id=home_page")},
      {"message-power-off",
       "The computer could not be turned off. The conversion results are kept in the window."},
      {"message-encoder-missing", Ffmpeg_MissingText("sudo apt install ffmpeg")},
      {"message-encoder-missing-unknown-system", Ffmpeg_MissingText("")},
      {"message-end-before-start", std::string(text_end_before_start)},
      {"message-start-after-end", std::string(text_start_after_end)},
      {"message-unreadable-time", Adjustments_UnreadableTimeText("1:3o:00")},
  };
  for (const qreal ratio : {1.0, 2.0}) {
    // The message form is set to 96 for each pass and back to 0 after it, so the setting does not
    // outlast the test.
    MsgForm_SetPpi(96);
    for (const auto& m : messages) {
      msg_dlg_rec r;
      r.title = "Error";
      r.text = m.text;
      r.kind = msg_kind_error;
      r.button_count = 1;
      r.buttons[0] = {"OK", msg_result_ok, true, true, 100};
      r.result = msg_result_ok;
      TfrmMsgDlg dialog(r);
      // The title is the message's name, so each picture shows which message it is.
      dialog.setWindowTitle(QString::fromLatin1(m.name));
      SaveAndCheck(dialog, QString::fromLatin1(m.name), ratio);
    }
    MsgForm_SetPpi(0);
  }
}
