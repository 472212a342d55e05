#pragma once
// Keeps the machine from sleeping or idling while a batch runs: a "sleep:idle" lock from the
// login manager (org.freedesktop.login1 on the system bus), held as a file descriptor that the
// kernel closes should the program die, else the desktop portal's Inhibit on the session bus.
// Without either service the batch runs as before: nothing is said. No call waits for a
// reply.
#include <QDBusConnection>
#include <QObject>
#include <QString>

class sleep_inhibitor : public QObject {
  Q_OBJECT

 public:
  sleep_inhibitor(const QDBusConnection& system_bus = QDBusConnection::systemBus(),
                  const QDBusConnection& session_bus = QDBusConnection::sessionBus(),
                  QObject* parent = nullptr);
  // Releases what is held.
  ~sleep_inhibitor() override;
  sleep_inhibitor(const sleep_inhibitor&) = delete;
  sleep_inhibitor& operator=(const sleep_inhibitor&) = delete;

  // Asks for the lock with the reason "Converting N files" (a lock already held is replaced).
  void Acquire(int n_files);
  // Gives the lock back at once; one granted after this is given back when it arrives.
  void Release();

  static QString Reason(int n_files);

  enum class state { none, asking_login, asking_portal, held_login, held_portal };
  state State() const { return state_; }
  // The descriptor of the login manager's lock while held, else -1 (for the tests).
  int HeldFd() const { return fd_; }

 Q_SIGNALS:
  // The state changed (a reply arrived, or Acquire/Release).
  void stateChanged();

 private:
  void AskLogin();
  void AskPortal();
  void Drop();

  QDBusConnection system_;
  QDBusConnection session_;
  state state_ = state::none;
  unsigned generation_ = 0;  // replies to an older Acquire are given back on arrival
  int n_files_ = 0;
  int fd_ = -1;
  QString portal_handle_;
};
