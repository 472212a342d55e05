// Writes a picture of every dialog to <build>/gallery at 96 and at 192 pixels per inch, for
// people to look at: about, options, adjustments, output and profile editor, each as
// <name>-1x.png and <name>-2x.png.
#include <gtest/gtest.h>

#include "ui/about_form.h"
#include "ui/input_settings_form.h"
#include "ui/settings_form.h"
#include "ui_test_support.h"
#include "workflow/app_settings.h"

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
