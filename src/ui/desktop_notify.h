#pragma once
// The desktop's notification service (org.freedesktop.Notifications on the session bus): one
// notification when a batch ends while the user looks elsewhere, with an "Open Folder" action.
// Without a bus or a service nothing happens and nothing is said: the calls never wait.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

class QDBusPendingCallWatcher;

class desktop_notifier : public QObject {
  Q_OBJECT

 public:
  // Talks to the service on `bus` (the session bus by default); `open_folder` runs when the
  // user picks "Open Folder" (Explorer_Open by default).
  explicit desktop_notifier(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr);
  ~desktop_notifier() override;

  std::function<void(const std::string&)> open_folder;

  // Sends the notification of a finished batch (whatever window is active).
  void BatchEnded(int converted, int failed, const std::string& folder);

  // The notification's texts.
  static QString Summary(int converted, int failed);
  static QString Body(const std::string& folder);

 Q_SIGNALS:
  // The service answered a notification: shown, or refused (no service, an error).
  void answered(bool shown);

 private Q_SLOTS:
  void OnActionInvoked(uint id, const QString& action);
  void OnClosed(uint id, uint reason);

 private:
  QDBusConnection bus_;
  bool listening_ = false;
  uint last_id_ = 0;         // the last notification the service numbered
  std::string last_folder_;  // its folder
};

// The program's notification of a finished batch: shown only when none of the program's
// windows is the active window (the user is elsewhere). The caller checks the setting
// "Notify when a batch ends" (app_settings::NotifyBatchEnd); batch_desktop does both.
void Desktop_NotifyBatchEnded(int converted, int failed, const std::string& folder);
