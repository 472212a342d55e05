/*
 * Writes lines to a trace file named by an environment variable and, when a second variable is 1,
 * measures how late a 20 ms timer fires. The window tells the probe when adding starts and ends
 * and when a batch starts and ends. worst_ is -1 outside those spans, so ticks then only keep the
 * clocks current.
 */
#include "ui/window_trace.h"

#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fstream>

#include "foundation/string_utils.h"

namespace {

bool LatenessProbeOn() {
  // The variable is read once, on the first call, and then kept for the rest of the run.
  static const bool on = qEnvironmentVariable("FLENMARK_TRACE_LATENESS") == QStringLiteral("1");
  return on;
}

}  // namespace

void Trace(const std::string& line) {
  static const std::string file = qEnvironmentVariable("FLENMARK_TRACE").toStdString();
  if (file.empty()) return;
  // A fresh stream for each line closes and flushes the file at once.
  std::ofstream(file, std::ios::app) << line << '\n';
}

lateness_probe::lateness_probe() {
  if (!LatenessProbeOn()) return;
  timer_ = std::make_unique<QTimer>();
  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setInterval(20);
  QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { Tick(); });
  timer_->start();
}

lateness_probe::~lateness_probe() = default;

void lateness_probe::Tick() {
  // The CPU time of this thread tells its own work from waiting for a busy machine.
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  // For example, 2 s and 345678901 ns become 2345 ms.
  const std::int64_t cpu = std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
  // Nothing is measured before the first tick starts clock_, nor while worst_ is -1.
  if (worst_ >= 0 && clock_.isValid()) {
    // A tick that comes 95 ms after the previous one is 75 ms late and is traced, since that is
    // over 50.
    const qint64 late = clock_.elapsed() - 20;
    worst_ = std::max(worst_, late);
    if (late > 50)
      Trace("late " + IntText(static_cast<int>(late)) + " ms at " +
            IntText(static_cast<int>(since_start_.elapsed())) + " ms, busy " +
            IntText(static_cast<int>(cpu - cpu_last_)) + " ms");
  }
  cpu_last_ = cpu;
  clock_.start();
}

void lateness_probe::ModeChanged(bool adding) {
  if (!LatenessProbeOn()) return;
  // The benchmarks read how late the event loop was while files were added, too.
  if (adding) {
    worst_ = 0;
    since_start_.start();
    adding_measured_ = true;
  } else if (adding_measured_) {
    adding_measured_ = false;
    Trace("adding lateness max " + IntText(static_cast<int>(worst_)) + " ms");
    worst_ = -1;
  }
}

void lateness_probe::BatchStarted() {
  if (!LatenessProbeOn()) return;
  worst_ = 0;
  since_start_.start();
}

void lateness_probe::BatchEnded() {
  // Without the environment variable worst_ stays -1, so nothing is written.
  if (worst_ >= 0) Trace("lateness max " + IntText(static_cast<int>(worst_)) + " ms");
  worst_ = -1;
}
