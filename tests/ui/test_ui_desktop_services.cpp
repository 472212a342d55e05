// The desktop's services over D-Bus, against small recording services on a private bus that the
// test starts (dbus-daemon with its own configuration: no service is started on demand).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ui/batch_desktop.h"
#include "ui/desktop_notify.h"
#include "ui/sleep_inhibitor.h"

namespace {

// Runs the event loop until `done` holds; false when it never does (a generous bound that only
// ends a hung test, never a measure of speed).
bool WaitFor(const std::function<bool()>& done) {
  // Thirty seconds: only a hung test ever reaches it, since each wait ends as soon as the
  // service's call or signal has been handled.
  QDeadlineTimer limit(30000);
  while (!done()) {
    if (limit.hasExpired()) return false;
    // Each pass handles pending events for at most 20 ms and then checks `done` again. D-Bus
    // replies and signals reach the code under test only while the loop runs here.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A private message bus: started in SetUp, ended in TearDown.
class private_bus {
 public:
  bool Start() {
    // mkdtemp replaces the six X's with a unique suffix and creates the folder. That folder holds
    // both the configuration and the bus socket.
    char tmpl[] = "/tmp/flenmark_busXXXXXX";
    if (!mkdtemp(tmpl)) return false;
    dir_ = tmpl;
    const std::string config = dir_ + "/bus.conf";
    // The policy lets every connection send anywhere and own any name. Without it, the service
    // connection could not claim the well-known names that the recording objects stand in for.
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << dir_
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    // With --fork, the command returns only once the daemon is ready. Both --print options write
    // to descriptor 1, address first and then pid, one per line, so the two fgets below read them
    // in that order.
    const std::string command =
        "dbus-daemon --config-file=" + config + " --fork --print-address=1 --print-pid=1";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return false;
    char line[512];
    // trimmed drops the newline that fgets keeps.
    if (fgets(line, sizeof line, out)) address_ = QString::fromLocal8Bit(line).trimmed();
    if (fgets(line, sizeof line, out)) pid_ = atoi(line);
    pclose(out);
    // Start succeeds only when both the address and the pid were read.
    return !address_.isEmpty() && pid_ > 0;
  }
  void Stop() {
    // kill with SIGTERM returns 0 only when the process exists and can be signalled. So the wait
    // below runs only for a daemon that was really signalled.
    if (pid_ > 0 && kill(pid_, SIGTERM) == 0) {
      // Not our child (it forked away): gone once it can no longer be signalled. It removes its
      // socket as it ends, so the folder is removed after that.
      QDeadlineTimer limit(10000);
      while (kill(pid_, 0) == 0 && !limit.hasExpired()) usleep(10000);
    }
    // Reset so that a second Stop sends no signal to a pid that may since have been reused.
    pid_ = -1;
    std::error_code ec;
    // The error_code overload reports a failed removal through `ec` instead of throwing from
    // TearDown.
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  // A new connection to the bus under `name`.
  QDBusConnection Connect(const QString& name) const {
    // A name that is still connected would hand back its existing connection, which is why each
    // round uses new names.
    return QDBusConnection::connectToBus(address_, name);
  }

 private:
  std::string dir_;
  QString address_;
  int pid_ = -1;
};

// Stands in for the notification server and records each Notify call. It returns 40 plus the
// number of calls, so the first notification gets id 41 and the second 42, the ids the test's
// signals then use.
class recording_notifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct call {
    QString app, icon, summary, body;
    QStringList actions;
    QVariantMap hints;
  };
  std::vector<call> calls;

 public Q_SLOTS:
  // The unnamed arguments, the id to replace and the timeout, are not recorded.
  uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
    calls.push_back({app, icon, summary, body, actions, hints});
    return 40 + static_cast<uint>(calls.size());
  }
};

// Stands in for the login manager. Each Inhibit hands out the write end of a new pipe and keeps
// the read end, so the test can see when the client closes its lock.
class recording_login : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  // Only the read ends are closed here; the write ends went to the client.
  ~recording_login() override {
    for (int fd : read_ends) close(fd);
  }
  std::vector<QStringList> calls;
  std::vector<int> read_ends;  // one per lock: hung up once every copy of the lock is closed

  // Whether lock `i` has been given back by everyone holding it.
  bool Released(std::size_t i) const {
    pollfd p{read_ends.at(i), POLLIN, 0};
    // A zero timeout makes this a check, not a wait. POLLHUP appears only once no write end of the
    // pipe is open anywhere.
    return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
  }

 public Q_SLOTS:
  QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                  const QString& mode) {
    calls.push_back({what, who, why, mode});
    int ends[2];
    // An empty descriptor is returned when no pipe could be made; that call is still recorded.
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    read_ends.push_back(ends[0]);
    QDBusUnixFileDescriptor lock(ends[1]);  // a copy
    // The QDBusUnixFileDescriptor holds its own duplicate, so the original is closed here. Once
    // the reply has gone, the client's received descriptor is the only write end left.
    close(ends[1]);
    return lock;
  }
};

// Counts Close calls on the portal's request object.
class recording_request : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

 public:
  int closed = 0;
 public Q_SLOTS:
  void Close() { ++closed; }
};

// Stands in for the portal's Inhibit interface. Every call returns the same request path, so
// `request.closed` counts the closes across all requests of a test.
class recording_portal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

 public:
  explicit recording_portal(QDBusConnection bus) : bus_(bus) {
    // The request is registered on the same connection before the portal is offered, so a Close
    // sent to the returned path always finds it.
    bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop/request/1/t"), &request,
                        QDBusConnection::ExportAllSlots);
  }
  struct call {
    QString window;
    uint flags;
    QVariantMap options;
  };
  std::vector<call> calls;
  recording_request request;

 public Q_SLOTS:
  QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options) {
    calls.push_back({window, flags, options});
    return QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1/t"));
  }

 private:
  QDBusConnection bus_;
};

// Each test gets a fresh private bus and two connections. `services_` owns the names and the
// recording objects, while `client_` is what the code under test talks through, so every call
// crosses the bus.
class DesktopServices : public ::testing::Test {
 protected:
  void SetUp() override {
    // system returns the shell's status; non-zero means `command -v` found no dbus-daemon.
    if (system("command -v dbus-daemon >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(bus_.Start());
    // A static counter makes each test's connection names unique, so no connection from an earlier
    // test is handed back.
    ++round_;
    service_name_ = QStringLiteral("flenmark_services_%1").arg(round_);
    client_name_ = QStringLiteral("flenmark_client_%1").arg(round_);
    services_ = std::make_unique<QDBusConnection>(bus_.Connect(service_name_));
    client_ = std::make_unique<QDBusConnection>(bus_.Connect(client_name_));
    ASSERT_TRUE(services_->isConnected());
    ASSERT_TRUE(client_->isConnected());
  }
  void TearDown() override {
    // The connection objects are dropped before the named connections are closed, and the bus is
    // stopped last.
    services_.reset();
    client_.reset();
    QDBusConnection::disconnectFromBus(service_name_);
    QDBusConnection::disconnectFromBus(client_name_);
    bus_.Stop();
  }
  void Offer(QObject* object, const QString& service, const QString& path) {
    // The object is registered before its name is claimed, so any call to the name already finds
    // the object.
    ASSERT_TRUE(services_->registerObject(path, object, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(services_->registerService(service));
  }
  void Emit(const QString& path, const QString& interface, const QString& name,
            const QList<QVariant>& args) {
    // Sent from `services_`, the connection that owns the service names.
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(args);
    ASSERT_TRUE(services_->send(signal));
  }

  // Counts rounds across every test in this fixture; it is used only to build names.
  static inline int round_ = 0;
  private_bus bus_;
  QString service_name_, client_name_;
  std::unique_ptr<QDBusConnection> services_, client_;
};

}  // namespace

TEST_F(DesktopServices, NotificationTextsAndOpenFolderAction) {
  recording_notifications service;
  Offer(&service, QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"));
  // Only `client_` is handed over; the recording service sits on the other connection.
  desktop_notifier notifier(*client_);
  std::vector<std::string> opened;
  notifier.open_folder = [&](const std::string& folder) { opened.push_back(folder); };
  std::vector<bool> answers;
  QObject::connect(&notifier, &desktop_notifier::answered, &notifier,
                   [&](bool shown) { answers.push_back(shown); });

  // The path contains &, < and >. The body must show them escaped as markup, while open_folder
  // must receive them unchanged.
  notifier.BatchEnded(7, 2, "/home/user/Music/Rock & <Roll>");
  ASSERT_TRUE(WaitFor([&] { return answers.size() == 1; }));
  EXPECT_TRUE(answers[0]);
  ASSERT_EQ(service.calls.size(), 1u);
  const auto& call = service.calls[0];
  EXPECT_EQ(call.app, QStringLiteral("Flenmark"));
  EXPECT_EQ(call.summary, QStringLiteral("Flenmark: 7 files converted, 2 files failed"));
  EXPECT_EQ(call.body, QStringLiteral("Output folder: /home/user/Music/Rock &amp; &lt;Roll&gt;"));
  EXPECT_EQ(call.actions,
            (QStringList{QStringLiteral("open-folder"), QStringLiteral("Open Folder")}));
  EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(),
            QStringLiteral("org.example.flenmark"));

  // Another program's notification, another action, then ours: only ours opens the folder.
  const QString path = QStringLiteral("/org/freedesktop/Notifications");
  const QString iface = QStringLiteral("org.freedesktop.Notifications");
  // Id 99 was never handed out, and id 41 with "default" is not the folder action. So of these
  // three signals, only the third may open the folder.
  Emit(path, iface, QStringLiteral("ActionInvoked"), {uint{99}, QStringLiteral("open-folder")});
  Emit(path, iface, QStringLiteral("ActionInvoked"), {uint{41}, QStringLiteral("default")});
  Emit(path, iface, QStringLiteral("ActionInvoked"), {uint{41}, QStringLiteral("open-folder")});
  // Signals arrive in the order they were sent. Once the third has been handled, the first two
  // already were, so exactly one entry proves they did nothing.
  ASSERT_TRUE(WaitFor([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, (std::vector<std::string>{"/home/user/Music/Rock & <Roll>"}));

  // Closed: a late action no longer opens anything. A second batch is a second notification.
  Emit(path, iface, QStringLiteral("NotificationClosed"), {uint{41}, uint{2}});
  Emit(path, iface, QStringLiteral("ActionInvoked"), {uint{41}, QStringLiteral("open-folder")});
  // One converted and none failed: the summary is singular and has no failure part.
  notifier.BatchEnded(1, 0, "/out");
  ASSERT_TRUE(WaitFor([&] { return answers.size() == 2; }));
  ASSERT_EQ(service.calls.size(), 2u);
  EXPECT_EQ(service.calls[1].summary, QStringLiteral("Flenmark: 1 file converted"));
  // Id 42 is 40 plus the second call, which makes it the new notification.
  Emit(path, iface, QStringLiteral("ActionInvoked"), {uint{42}, QStringLiteral("open-folder")});
  // The late action for 41 was sent earlier. If it had opened anything, opened[1] would be the
  // first folder and not "/out".
  ASSERT_TRUE(WaitFor([&] { return opened.size() == 2; }));
  EXPECT_EQ(opened[1], "/out");
}

TEST_F(DesktopServices, WithoutServicesNothingHappens) {
  // No service is registered, so Notify fails and `answered` reports false.
  desktop_notifier notifier(*client_);
  bool opened = false;
  notifier.open_folder = [&](const std::string&) { opened = true; };
  std::vector<bool> answers;
  QObject::connect(&notifier, &desktop_notifier::answered, &notifier,
                   [&](bool shown) { answers.push_back(shown); });
  notifier.BatchEnded(3, 0, "/out");
  ASSERT_TRUE(WaitFor([&] { return !answers.empty(); }));
  EXPECT_FALSE(answers[0]);
  EXPECT_FALSE(opened);

  // Neither the login manager nor the portal: the lock is simply not held.
  sleep_inhibitor inhibitor(*client_, *client_);
  inhibitor.Acquire(3);
  // Waited for, because the inhibitor may pass through asking states before both services are
  // known to be absent.
  ASSERT_TRUE(WaitFor([&] { return inhibitor.State() == sleep_inhibitor::state::none; }));
  EXPECT_EQ(inhibitor.HeldFd(), -1);
  inhibitor.Release();
  EXPECT_EQ(inhibitor.State(), sleep_inhibitor::state::none);

  // And without any bus at all.
  QDBusConnection nowhere = QDBusConnection::connectToBus(
      QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere"));
  sleep_inhibitor lost(nowhere, nowhere);
  lost.Acquire(1);
  // With no connection at all, the state is none at once, with no need to wait.
  EXPECT_EQ(lost.State(), sleep_inhibitor::state::none);
  desktop_notifier silent(nowhere);
  // Nothing is checked here; the call has only to return.
  silent.BatchEnded(1, 0, "/out");
  QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

TEST_F(DesktopServices, LoginManagerLockIsHeldAsADescriptorAndGivenBack) {
  recording_login login;
  Offer(&login, QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"));
  {
    // The inner scope ends the inhibitor while a lock is held, which is checked after the block.
    sleep_inhibitor inhibitor(*client_, *client_);
    inhibitor.Acquire(3);
    ASSERT_TRUE(WaitFor([&] { return inhibitor.State() == sleep_inhibitor::state::held_login; }));
    ASSERT_EQ(login.calls.size(), 1u);
    // The recorded arguments are what, who, why and mode. The count 3 appears in the plural reason
    // text.
    EXPECT_EQ(login.calls[0],
              (QStringList{QStringLiteral("sleep:idle"), QStringLiteral("Flenmark"),
                           QStringLiteral("Converting 3 files"), QStringLiteral("block")}));
    // Held, and not passed on to the encoders the batch starts.
    ASSERT_GE(inhibitor.HeldFd(), 0);
    // FD_CLOEXEC means processes started with exec do not inherit the lock, so they cannot keep it
    // alive after it is given back.
    EXPECT_TRUE(fcntl(inhibitor.HeldFd(), F_GETFD) & FD_CLOEXEC);
    // Events are handled once so that any close the inhibitor might make would have happened
    // before checking that the lock is still held.
    QCoreApplication::processEvents();
    EXPECT_FALSE(login.Released(0));

    inhibitor.Release();
    EXPECT_EQ(inhibitor.HeldFd(), -1);
    ASSERT_TRUE(WaitFor([&] { return login.Released(0); })) << "the lock was never given back";

    // A stop right after the start: the lock that arrives later is given back on arrival.
    inhibitor.Acquire(1);
    inhibitor.Release();
    ASSERT_TRUE(WaitFor([&] { return login.calls.size() == 2 && login.Released(1); }));
    EXPECT_EQ(login.calls[1][2], QStringLiteral("Converting 1 file"));
    EXPECT_EQ(inhibitor.State(), sleep_inhibitor::state::none);

    // Held when the program ends the inhibitor (closing the window during a batch).
    inhibitor.Acquire(2);
    ASSERT_TRUE(WaitFor([&] { return inhibitor.State() == sleep_inhibitor::state::held_login; }));
  }
  ASSERT_TRUE(WaitFor([&] { return login.calls.size() == 3 && login.Released(2); }));
}

TEST_F(DesktopServices, PortalIsTheFallbackAndItsRequestIsClosed) {
  // Only the portal is offered. The login manager's Inhibit fails, which leads to the portal.
  recording_portal portal(*services_);
  Offer(&portal, QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"));
  sleep_inhibitor inhibitor(*client_, *client_);
  inhibitor.Acquire(12);
  ASSERT_TRUE(WaitFor([&] { return inhibitor.State() == sleep_inhibitor::state::held_portal; }));
  ASSERT_EQ(portal.calls.size(), 1u);
  EXPECT_EQ(portal.calls[0].flags, 4u | 8u);  // suspend and idle
  EXPECT_EQ(portal.calls[0].options.value(QStringLiteral("reason")).toString(),
            QStringLiteral("Converting 12 files"));
  EXPECT_EQ(portal.request.closed, 0);
  inhibitor.Release();
  // Release gives the portal lock back by calling Close on the returned request.
  ASSERT_TRUE(WaitFor([&] { return portal.request.closed == 1; }));

  // Without a system bus the portal is asked at once; released before it answered, its
  // request is closed when the answer comes.
  QDBusConnection nowhere = QDBusConnection::connectToBus(
      QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere2"));
  {
    // `nowhere` serves as the system bus, so the login manager is never asked and the portal is
    // asked straight away.
    sleep_inhibitor early(nowhere, *client_);
    early.Acquire(2);
    EXPECT_EQ(early.State(), sleep_inhibitor::state::asking_portal);
    early.Release();
    // The count reaches 2 because both requests share one path. The second close happened only
    // once the portal's answer came.
    ASSERT_TRUE(WaitFor([&] { return portal.request.closed == 2; }));
    EXPECT_EQ(portal.calls.size(), 2u);
    EXPECT_EQ(early.State(), sleep_inhibitor::state::none);
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("nowhere2"));
}

TEST_F(DesktopServices, BatchHoldsTheLockAndNotifiesOnlyWhenAskedTo) {
  recording_login login;
  Offer(&login, QStringLiteral("org.freedesktop.login1"),
        QStringLiteral("/org/freedesktop/login1"));
  recording_notifications notifications;
  Offer(&notifications, QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"));
  // The test requires that no window of the application be active.
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  {
    batch_desktop desktop(*client_, *client_);
    desktop.Started(4);
    ASSERT_TRUE(WaitFor([&] { return login.calls.size() == 1; }));
    EXPECT_EQ(login.calls[0][2], QStringLiteral("Converting 4 files"));
    // The last argument asks for a notification. The lock is given back and one notification is
    // sent.
    desktop.Ended(3, 1, "/out", true);
    ASSERT_TRUE(WaitFor([&] { return login.Released(0); }));
    ASSERT_TRUE(WaitFor([&] { return notifications.calls.size() == 1; }));
    EXPECT_EQ(notifications.calls[0].summary,
              QStringLiteral("Flenmark: 3 files converted, 1 file failed"));

    // The setting off: the lock is still taken and given back, with no notification.
    desktop.Started(1);
    ASSERT_TRUE(WaitFor([&] { return login.calls.size() == 2; }));
    // False: the lock is still taken and released, but Notify is not called.
    desktop.Ended(1, 0, "/out", false);
    ASSERT_TRUE(WaitFor([&] { return login.Released(1); }));
    // A later batch that notifies shows that the one before did not.
    desktop.Started(1);
    desktop.Ended(1, 0, "/later", true);
    ASSERT_TRUE(WaitFor([&] { return notifications.calls.size() == 2; }));
    EXPECT_EQ(notifications.calls[1].body, QStringLiteral("Output folder: /later"));
  }
  // The third lock arrives after the scope, and is still given back.
  ASSERT_TRUE(WaitFor([&] { return login.calls.size() == 3 && login.Released(2); }));
}

#include "test_ui_desktop_services.moc"
