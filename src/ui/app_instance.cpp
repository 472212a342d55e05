#include "ui/app_instance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStringList>
#include <QThread>
#include <cerrno>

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

// Files as one message: the count, then the paths.
QByteArray Message(const QStringList& files) {
  QByteArray data;
  QDataStream out(&data, QIODevice::WriteOnly);
  out << files;
  return data;
}

}  // namespace

app_instance::app_instance(const std::string& settings_folder, const std::string& runtime) {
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
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      QDataStream in(socket);
      in.startTransaction();
      QStringList files;
      in >> files;
      if (!in.commitTransaction()) return;  // the rest is still coming
      socket->write("ok");
      socket->flush();
      std::vector<std::string> paths;
      for (const QString& f : files) paths.push_back(f.toStdString());
      if (on_files) on_files(paths);
    });
  }
}

bool app_instance::HandOver(const std::vector<std::string>& files) {
  QStringList list;
  for (const auto& f : files) list << QDir::current().absoluteFilePath(Q(f));
  const QByteArray message = Message(list);
  // The window may be starting: it takes the lock just before it listens.
  for (int attempt = 0; attempt < 100; ++attempt) {
    QLocalSocket socket;
    socket.connectToServer(Q(socket_path_));
    if (!socket.waitForConnected(1000)) {
      QThread::msleep(100);
      continue;
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(10000)) return false;
    // A window busy in a dialog still answers: its event loop runs.
    QByteArray answer;
    while (answer.size() < 2 && socket.waitForReadyRead(60000)) answer += socket.readAll();
    return answer.startsWith("ok");
  }
  return false;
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
