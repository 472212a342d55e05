/*
 * Sends one desktop notification per finished batch through org.freedesktop.Notifications and
 * opens the output folder when the user picks its action. BatchEnded subscribes once to the
 * service's ActionInvoked and NotificationClosed signals, then calls Notify without waiting. The
 * reply's id and the folder are kept so OnActionInvoked can match an action to the latest
 * notification, and OnClosed forgets that id. Desktop_NotifyBatchEnded shares one notifier owned
 * by the application.
 */
#include "ui/desktop_notify.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include "foundation/os_utils.h"

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kOpenFolder = QStringLiteral("open-folder");

// Singular only for exactly one: Files(1) is "1 file", Files(0) is "0 files".
QString Files(int n) {
  return n == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(n);
}
}  // namespace

desktop_notifier::desktop_notifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {
  open_folder = [](const std::string& folder) { Explorer_Open(folder); };
}

desktop_notifier::~desktop_notifier() = default;

QString desktop_notifier::Summary(int converted, int failed) {
  // Failures are named only when there are some: (3, 0) gives "Flenmark: 3 files converted", and
  // (3, 1) adds ", 1 file failed".
  if (failed == 0) return QStringLiteral("Flenmark: %1 converted").arg(Files(converted));
  return QStringLiteral("Flenmark: %1 converted, %2 failed").arg(Files(converted), Files(failed));
}

QString desktop_notifier::Body(const std::string& folder) {
  // Services may read the body as simple markup: a folder name is text.
  return QStringLiteral("Output folder: %1").arg(QString::fromStdString(folder).toHtmlEscaped());
}

void desktop_notifier::BatchEnded(int converted, int failed, const std::string& folder) {
  if (!bus_.isConnected()) return;
  if (!listening_) {
    // Signals from any sender: the service's unique name may change when it restarts.
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(OnActionInvoked(uint, QString)));
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(OnClosed(uint, uint)));
    listening_ = true;
  }
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.example.flenmark"));
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar{1}));
  // Notify's arguments in the specification's order: application name, replaces-id 0 (a new
  // notification), icon, summary, body, actions as id and label pairs, hints, and expiry -1 (the
  // server's default).
  call << QStringLiteral("Flenmark") << uint{0} << QStringLiteral("org.example.flenmark")
       << Summary(converted, failed) << Body(folder)
       << QStringList{kOpenFolder, QStringLiteral("Open Folder")} << hints << int{-1};
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, folder](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<uint> reply = *w;
            // No service, or it refused: the user was not told, and nothing else is needed.
            if (!reply.isError()) {
              last_id_ = reply.value();
              last_folder_ = folder;
            }
            w->deleteLater();
            Q_EMIT answered(!reply.isError());
          });
}

void desktop_notifier::OnActionInvoked(uint id, const QString& action) {
  // Id 0 means no notification is outstanding (none numbered yet, or the last one closed), so
  // actions on older or foreign notifications are ignored.
  if (id == 0 || id != last_id_ || action != kOpenFolder) return;
  if (open_folder) open_folder(last_folder_);
}

void desktop_notifier::OnClosed(uint id, uint) {
  if (id == last_id_) last_id_ = 0;
}

void Desktop_NotifyBatchEnded(int converted, int failed, const std::string& folder) {
  if (QApplication::activeWindow()) return;
  // Because this is a QPointer, a notifier that has been destroyed leaves it null, and the next
  // call creates a new one parented to the application.
  static QPointer<desktop_notifier> notifier;
  if (!notifier) notifier = new desktop_notifier(QDBusConnection::sessionBus(), qApp);
  notifier->BatchEnded(converted, failed, folder);
}
