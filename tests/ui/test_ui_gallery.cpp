// Writes a picture of every dialog to <build>/gallery at 96 and at 192 pixels per inch, for
// people to look at: about, options, adjustments, output and profile editor, each as
// <name>-1x.png and <name>-2x.png.
#include <gtest/gtest.h>

#include "ui/about_form.h"
#include "ui/input_settings_form.h"
#include "ui/output_form.h"
#include "ui/profile_edit_form.h"
#include "ui/settings_form.h"
#include "ui_test_support.h"
#include "workflow/app_settings.h"
#include "workflow/input_file_list.h"

TEST(UiGallery, SmallDialogs) {
  for (const qreal ratio : {1.0, 2.0}) {
    TfrmAbout about;
    EXPECT_EQ(Gallery_Save(about, QStringLiteral("about"), ratio).width(),
              static_cast<int>(about.width() * ratio));
    app_settings settings;
    settings.SetPlaySound(false);
    TfrmOptions options(settings);
    Gallery_Save(options, QStringLiteral("options"), ratio);
  }
}

TEST(UiGallery, Adjustments) {
  for (const qreal ratio : {1.0, 2.0}) {
    file_item item;
    item.SetInputPath("/home/user/Videos/Holiday 2014/Beach at sunset (long version).mkv");
    item.file_duration_sec = 754.2;
    item.start_sec = 12;
    item.end_sec = 754.2;
    TfrmInputSettings dialog(item);
    Gallery_Save(dialog, QStringLiteral("adjustments"), ratio);
  }
}

TEST(UiGallery, ProfileEditor) {
  auto list = ProfileList_Create();
  for (const qreal ratio : {1.0, 2.0}) {
    TfrmEditFormat video(*list, ProfileList_FindBuiltin(*list, 0));
    Gallery_Save(video, QStringLiteral("profile-editor"), ratio);
    TfrmEditFormat audio(*list, ProfileList_FindBuiltin(*list, 15));
    Gallery_Save(audio, QStringLiteral("profile-editor-audio"), ratio);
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
  bool warn = true;
  for (const qreal ratio : {1.0, 2.0}) {
    TfrmOutput dialog(rec, warn);
    Gallery_Save(dialog, QStringLiteral("output"), ratio);
  }
}
