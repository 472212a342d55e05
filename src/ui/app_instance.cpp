#include "ui/app_instance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStringList>
#include <QThread>
#include <cerrno>
#include <memory>
#include <optional>

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

std::string RuntimeFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && *xdg == '/' && ::access(xdg, W_OK | X_OK) == 0) return xdg;
  // A private folder of this user; one that someone else owns is not used.
  const std::string folder = "/tmp/flenmark-" + std::to_string(::getuid());
  ::mkdir(folder.c_str(), 0700);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return {};
  return folder;
}

// The sender's display, then the files: the count, then the paths.
QByteArray Message(const QString& display, const QStringList& files) {
  QByteArray data;
  QDataStream out(&data, QIODevice::WriteOnly);
  out << display << files;
  return data;
}

// The window's answers and the sender's confirmation, two bytes each.
constexpr char kTakes[] = "ok";
constexpr char kClosing[] = "by";
constexpr char kOtherDisplay[] = "ds";
constexpr char kConfirm[] = "go";

std::string CurrentDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v != nullptr && *v != 0) return v;
  return {};
}

}  // namespace

app_instance::app_instance(const std::string& settings_folder, const std::string& runtime)
    : display(CurrentDisplay()) {
  const std::string folder = runtime.empty() ? RuntimeFolder() : runtime;
  if (folder.empty()) return;
  // Named after the canonical settings folder: two ways of writing one folder are one window.
  QString canonical = QDir(Q(settings_folder)).canonicalPath();
  if (canonical.isEmpty()) canonical = Q(settings_folder);
  const std::string key = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256)
                              .toHex()
                              .left(24)
                              .toStdString();
  lock_path_ = folder + "/flenmark-" + key + ".lock";
  socket_path_ = folder + "/flenmark-" + key + ".sock";
}

app_instance::~app_instance() {
  if (server_ != nullptr) server_->close();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool app_instance::Claim() {
  if (lock_path_.empty()) return true;
  lock_fd_ = ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) return true;
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(lock_fd_);
    lock_fd_ = -1;
    return !held;
  }
  // Ours: a socket left by a window that crashed is replaced.
  QLocalServer::removeServer(Q(socket_path_));
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(Q(socket_path_))) return true;
  connect(server_, &QLocalServer::newConnection, this, &app_instance::Accept);
  return true;
}

void app_instance::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // The files wait on their socket until the sender confirms that it still waits for them.
    auto pending = std::make_shared<std::optional<std::vector<std::string>>>();
    // The confirmation, when it has come: the files go to the window.
    auto confirm = [this, socket, pending] {
      if (!pending->has_value() || socket->bytesAvailable() < 2) return;
      const bool confirmed = socket->read(2) == kConfirm;
      std::vector<std::string> paths = std::move(**pending);
      pending->reset();
      if (confirmed && on_files) on_files(paths);
    };
    connect(socket, &QLocalSocket::disconnected, this, [this, pending, confirm] {
      confirm();
      if (pending->has_value()) {
        pending->reset();
        ++abandoned_;
      }
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, pending, confirm] {
      if (pending->has_value()) {
        confirm();
        return;
      }
      QDataStream in(socket);
      in.startTransaction();
      QString their_display;
      QStringList files;
      in >> their_display >> files;
      if (!in.commitTransaction()) return;  // the rest is still coming
      const char* answer = kTakes;
      if (accepting && !accepting())
        answer = kClosing;
      else if (their_display != QString::fromStdString(display))
        answer = kOtherDisplay;
      if (answer == kTakes) {
        // Kept before answering: a sender that has gone makes the write below end the
        // connection at once.
        std::vector<std::string> paths;
        for (const QString& f : files) paths.push_back(f.toStdString());
        *pending = std::move(paths);
      }
      socket->write(answer, 2);
      socket->flush();
    });
  }
}

app_instance::handover app_instance::HandOver(const std::vector<std::string>& files,
                                              int answer_ms) {
  QStringList list;
  for (const auto& f : files) list << QDir::current().absoluteFilePath(Q(f));
  const QByteArray message = Message(Q(display), list);
  // The window may be starting: it takes the lock just before it listens.
  for (int attempt = 0; attempt < 100; ++attempt) {
    QLocalSocket socket;
    socket.connectToServer(Q(socket_path_));
    if (!socket.waitForConnected(1000)) {
      QThread::msleep(100);
      continue;
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(answer_ms)) return handover::no_answer;
    // A window busy in a dialog still answers: its event loop runs. One that is hung or
    // stopped does not, and the user hears so within seconds.
    QElapsedTimer clock;
    clock.start();
    QByteArray answer;
    while (answer.size() < 2) {
      const qint64 left = answer_ms - clock.elapsed();
      if (left <= 0 || !socket.waitForReadyRead(static_cast<int>(left))) break;
      answer += socket.readAll();
    }
    if (answer.startsWith(kClosing)) return handover::closing;
    if (answer.startsWith(kOtherDisplay)) return handover::other_display;
    if (!answer.startsWith(kTakes)) return handover::no_answer;
    socket.write(kConfirm, 2);
    if (!socket.waitForBytesWritten(answer_ms)) return handover::no_answer;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(answer_ms);
    return handover::taken;
  }
  return handover::no_answer;
}

namespace {

int signal_pipe[2] = {-1, -1};

void OnCloseSignal(int) {
  const int saved = errno;
  const char c = 1;
  (void)!::write(signal_pipe[1], &c, 1);
  errno = saved;
}

}  // namespace

void App_CloseOnSignals(QObject* context, std::function<void()> close) {
  if (signal_pipe[0] >= 0) return;
  if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [close] {
    char buf[16];
    while (::read(signal_pipe[0], buf, sizeof buf) > 0) {
    }
    close();
  });
  struct sigaction sa {};
  sa.sa_handler = OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}
