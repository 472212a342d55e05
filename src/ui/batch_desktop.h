#pragma once
// What the desktop does around a batch of the window: the machine stays awake while it runs,
// and its end is announced when the user looks elsewhere. The window owns one and tells it
// when a batch starts and ends.
#include <memory>
#include <string>

class QDBusConnection;
class sleep_inhibitor;
class desktop_notifier;

class batch_desktop {
 public:
  // On the system and session buses, reached at the first batch.
  batch_desktop();
  // On given buses (the tests' private one).
  batch_desktop(const QDBusConnection& system_bus, const QDBusConnection& session_bus);
  ~batch_desktop();  // a lock still held is given back

  // A batch of n_files starts: holds the sleep and idle lock ("Converting N files").
  void Started(int n_files);
  // The batch ended (finished, stopped or failed): gives the lock back at once, then, when
  // `notify` (the setting "Notify when a batch ends") and none of the program's windows is
  // active, shows one notification with the counts and the output folder.
  void Ended(int converted, int failed, const std::string& folder, bool notify);

 private:
  std::unique_ptr<QDBusConnection> system_, session_;
  std::unique_ptr<sleep_inhibitor> inhibitor_;
  std::unique_ptr<desktop_notifier> notifier_;
};
