// flenmark: the desktop program. One window; the batch runs on the GUI thread and the encoder
// in a child process.
#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "app/caps_cache.h"
#include "encoder/ffmpeg_tools.h"
#include "foundation/kest_errors.h"
#include "foundation/msg_dlg.h"
#include "foundation/os_utils.h"
#include "toolkit/gui_msg_form.h"
#include "ui/app_instance.h"
#include "ui/main_form.h"
#include "workflow/app_settings.h"

namespace {

// A start that cannot open its window says why in front of every window, at once: the window
// it speaks of may cover the screen.
void StartupError(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Flenmark"), QString::fromStdString(text),
                  QMessageBox::Ok);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.show();
  box.raise();
  box.activateWindow();
  box.exec();
}

// Waits up to 30 s for the window that holds the location to end; true once this start holds
// it.
bool ClaimWhenFree(app_instance& instance) {
  for (int i = 0; i < 300; ++i) {
    if (instance.Claim()) return true;
    QThread::msleep(100);
  }
  return false;
}

}  // namespace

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

  const settings_location where = Settings_LocateProgram();
  const std::vector<std::string> files = CommandLine_Files();
  // One window per settings location: a second one would write over what the first saves.
  app_instance instance(where.data_folder);
  if (!instance.Claim()) {
    switch (instance.HandOver(files)) {
      case app_instance::handover::taken:
        return 0;
      case app_instance::handover::closing:
        // The window is on its way out: this start becomes the window once it has gone.
        if (ClaimWhenFree(instance)) break;
        [[fallthrough]];
      case app_instance::handover::no_answer:
        StartupError("Flenmark is already running with the settings in \"" + where.data_folder +
                     "\" but does not answer. Close it, then start it again.");
        return 1;
      case app_instance::handover::other_display:
        StartupError("Flenmark is already running with the settings in \"" + where.data_folder +
                     "\" on another display. Close it there, then start it again.");
        return 1;
    }
  }
  // What the installed encoder offers, from the cache when it knows this encoder.
  if (Ffmpeg_ExeExists()) CapsCache_Install();

  TfrmMain form(where, files);
  instance.on_files = [&form](const std::vector<std::string>& handed) {
    form.TakeHandedFiles(handed);
  };
  // A window on its way out takes no files: the start that brought them opens its own window.
  instance.accepting = [&form] { return !form.Closing(); };
  // A logout or kill closes the window as Exit would: the batch stops, the settings are saved.
  App_CloseOnSignals(&form, [&form] { form.CloseBySignal(); });
  form.show();
  return app.exec();
}
