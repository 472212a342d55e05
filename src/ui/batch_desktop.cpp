/*
 * Holds the sleep lock while a batch runs and announces its end. Started builds a sleep_inhibitor
 * on first use and acquires it. Ended releases it, then builds a desktop_notifier on first use for
 * the summary. Both helpers use the constructor's buses when given, else their own defaults.
 */
#include "ui/batch_desktop.h"

#include <QApplication>
#include <QDBusConnection>

#include "ui/desktop_notify.h"
#include "ui/sleep_inhibitor.h"

batch_desktop::batch_desktop() = default;
batch_desktop::batch_desktop(const QDBusConnection& system_bus, const QDBusConnection& session_bus)
    : system_(std::make_unique<QDBusConnection>(system_bus)),
      session_(std::make_unique<QDBusConnection>(session_bus)) {}
batch_desktop::~batch_desktop() = default;

void batch_desktop::Started(int n_files) {
  // The buses are reached on first use, not when the window opens.
  if (!inhibitor_)
    inhibitor_ = system_ ? std::make_unique<sleep_inhibitor>(*system_, *session_)
                         : std::make_unique<sleep_inhibitor>();
  inhibitor_->Acquire(n_files);
}

void batch_desktop::Ended(int converted, int failed, const std::string& folder, bool notify) {
  if (inhibitor_) inhibitor_->Release();
  // The lock is released before this check, so it is given back even when no notification follows.
  if (!notify || QApplication::activeWindow()) return;
  if (!notifier_)
    notifier_ = session_ ? std::make_unique<desktop_notifier>(*session_)
                         : std::make_unique<desktop_notifier>();
  notifier_->BatchEnded(converted, failed, folder);
}
