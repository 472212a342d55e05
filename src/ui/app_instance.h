#pragma once
// One window per settings location, and the signals that close it the ordinary way.
//
// The first window for a settings folder holds a lock (flock on a file in XDG_RUNTIME_DIR, or
// a private folder in /tmp, named after the settings folder) and listens on a local socket
// beside it. The lock dies with the process, so a stale one after a crash is simply taken
// over. A second start for the same folder finds the lock held, hands the files named on its
// command line to the running window over the socket and exits.
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;

class app_instance final : public QObject {
 public:
  // `settings_folder` identifies the location (the folder config.xml lives in); `runtime`
  // is where lock and socket go (empty: XDG_RUNTIME_DIR, else /tmp/flenmark-<uid>).
  explicit app_instance(const std::string& settings_folder, const std::string& runtime = {});
  ~app_instance() override;

  // True when this process is the window for the location (or nothing could be arranged:
  // then every start gets a window, as before); false when another window holds it.
  bool Claim();
  enum class handover {
    taken,          // the running window has the files
    closing,        // it is closing (a signal or Exit): it took nothing
    other_display,  // it runs on another display, where this user may not see it
    no_answer       // it did not answer within `answer_ms` (hung, or stopped)
  };
  // Sends the files (made absolute against the working folder) to the running window. Waits
  // for a window that is just starting. The window takes the files only after this start has
  // heard its answer and confirmed, so a hand-over given up here is never delivered later.
  handover HandOver(const std::vector<std::string>& files, int answer_ms = 4000);
  // Called in the running window with the files a later start handed over.
  std::function<void(const std::vector<std::string>&)> on_files;
  // Asked in the running window before it takes files: false while it is closing.
  std::function<bool()> accepting;
  // Hand-overs whose sender went away before confirming (their files were dropped).
  int Abandoned() const { return abandoned_; }
  // The display this process shows on (DISPLAY, else WAYLAND_DISPLAY); tests set another.
  std::string display;

  const std::string& LockPath() const { return lock_path_; }
  const std::string& SocketPath() const { return socket_path_; }

 private:
  void Accept();

  std::string lock_path_;
  std::string socket_path_;
  int lock_fd_ = -1;
  int abandoned_ = 0;
  QLocalServer* server_ = nullptr;
};

// SIGTERM and SIGHUP (logout, kill) call `close` on the GUI thread: through a pipe that the
// handler writes to and a socket notifier that reads it. Once per process.
void App_CloseOnSignals(QObject* context, std::function<void()> close);
