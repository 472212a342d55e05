// flenmark: the desktop program. One window; the batch runs on the GUI thread and the encoder
// in a child process.
#include <QApplication>
#include <QMessageBox>

#include "app/caps_cache.h"
#include "encoder/ffmpeg_tools.h"
#include "foundation/kest_errors.h"
#include "foundation/os_utils.h"
#include "toolkit/gui_msg_form.h"
#include "ui/main_form.h"
#include "workflow/app_settings.h"

int main(int argc, char** argv) {
  Param_Init(argc, argv);
  QApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("flenmark"));
  QGuiApplication::setDesktopFileName(QStringLiteral("org.example.flenmark"));
  MsgForm_Install();
  // Errors that reach the top, and the missing encoder, in a plain system box: the themed
  // dialog may be what is broken.
  SetTopWindowProvider([]() -> window_handle { return QApplication::activeWindow(); });
  SetErrorShowHandler([](const std::string& text) {
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Error"),
                          QString::fromStdString(text));
  });
  // What the installed encoder offers, from the cache when it knows this encoder.
  if (Ffmpeg_ExeExists()) CapsCache_Install();

  TfrmMain form(Settings_LocateProgram(), CommandLine_Files());
  form.show();
  return app.exec();
}
