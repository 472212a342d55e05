/*
 * Holds one lock against sleep and idle at a time, trying the login manager on the system bus
 * first and falling back to the desktop portal on the session bus when that bus is absent or the
 * request fails. Acquire and Release both call Drop, then bump generation_, which every reply
 * handler compares with the value it captured. A reply to an older request is discarded, or handed
 * back in the portal's case. Each request is sent with an asynchronous call, and the result
 * arrives in a watcher's finished handler that sets state_ and emits stateChanged.
 */
#include "ui/sleep_inhibitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>

namespace {
const QString kLoginService = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
constexpr uint kPortalSuspendAndIdle = 4 | 8;

// Our own copy of the lock's descriptor, closed when a child process starts (an encoder must
// not keep the machine awake after the batch).
int TakeCopy(const QDBusUnixFileDescriptor& fd) {
  if (!fd.isValid()) return -1;
  // The copy takes the lowest free number at 3 or above, so it never lands on standard input,
  // output or error. A failed copy gives -1, and the caller then falls back to the portal.
  return fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
}

void ClosePortalRequest(const QDBusConnection& bus, const QString& handle) {
  // An empty handle means no portal request is held, so there is nothing to close.
  if (handle.isEmpty() || !bus.isConnected()) return;
  bus.asyncCall(QDBusMessage::createMethodCall(kPortalService, handle, kRequestInterface,
                                               QStringLiteral("Close")));
}
}  // namespace

sleep_inhibitor::sleep_inhibitor(const QDBusConnection& system_bus,
                                 const QDBusConnection& session_bus, QObject* parent)
    : QObject(parent), system_(system_bus), session_(session_bus) {}

sleep_inhibitor::~sleep_inhibitor() {
  Drop();
}

QString sleep_inhibitor::Reason(int n_files) {
  return n_files == 1 ? QStringLiteral("Converting 1 file")
                      : QStringLiteral("Converting %1 files").arg(n_files);
}

void sleep_inhibitor::Acquire(int n_files) {
  // Drop comes first so that a lock already held is let go before the new request is made.
  Drop();
  // Bumping the generation here makes every reply still in flight from an earlier request stale.
  ++generation_;
  n_files_ = n_files;
  AskLogin();
  Q_EMIT stateChanged();
}

void sleep_inhibitor::Release() {
  Drop();
  ++generation_;
  Q_EMIT stateChanged();
}

void sleep_inhibitor::Drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // A portal request still being asked for is not closed here; its reply closes it on arrival
  // because the generation no longer matches.
  if (state_ == state::held_portal) ClosePortalRequest(session_, portal_handle_);
  portal_handle_.clear();
  state_ = state::none;
}

void sleep_inhibitor::AskLogin() {
  // Without a system bus the request goes straight to the portal.
  if (!system_.isConnected()) {
    AskPortal();
    return;
  }
  state_ = state::asking_login;
  QDBusMessage call = QDBusMessage::createMethodCall(kLoginService, kLoginPath, kLoginInterface,
                                                     QStringLiteral("Inhibit"));
  // These are the login manager's Inhibit arguments: what to block, who asks, why, and the mode.
  call << QStringLiteral("sleep:idle") << QStringLiteral("Flenmark") << Reason(n_files_)
       << QStringLiteral("block");
  // The watcher is parented to this object, so it is freed with the inhibitor even if no reply
  // ever comes.
  auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(call), this);
  const unsigned asked = generation_;
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, asked](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
            // A reply to an older request: its descriptor closes with the message.
            if (asked != generation_) return;
            const int fd = reply.isError() ? -1 : TakeCopy(reply.value());
            // An error reply, an invalid descriptor or a failed copy all lead here, and AskPortal
            // then sets the state on its own.
            if (fd < 0) {
              AskPortal();
            } else {
              fd_ = fd;
              state_ = state::held_login;
            }
            Q_EMIT stateChanged();
          });
}

void sleep_inhibitor::AskPortal() {
  if (!session_.isConnected()) {
    state_ = state::none;
    // No signal is sent here; Acquire or the login reply handler emits one afterwards.
    return;
  }
  state_ = state::asking_portal;
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface,
                                                     QStringLiteral("Inhibit"));
  QVariantMap options;
  options.insert(QStringLiteral("reason"), Reason(n_files_));
  // The empty string leaves the request tied to no window.
  call << QString() << kPortalSuspendAndIdle << options;
  auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(call), this);
  const unsigned asked = generation_;
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, asked](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            QDBusPendingReply<QDBusObjectPath> reply = *w;
            if (reply.isError()) {
              if (asked == generation_) state_ = state::none;
            } else if (asked != generation_) {
              // Released (or asked again) meanwhile: give this one back now.
              ClosePortalRequest(session_, reply.value().path());
            } else {
              portal_handle_ = reply.value().path();
              state_ = state::held_portal;
            }
            // Stale replies change nothing the caller sees, so no signal is sent for them.
            if (asked == generation_) Q_EMIT stateChanged();
          });
}
