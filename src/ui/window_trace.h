#pragma once
// What the window notes for the scripts that drive it from outside (the window tests, the
// screenshot scripts, the benchmarks in bench/ui), which read these lines and nothing else:
// with FLENMARK_TRACE naming a file, a line there for each thing a script cannot see (the
// window's mode changes, the rows, the balloon's text, where the focus went); with
// FLENMARK_TRACE_LATENESS=1 also how late the event loop answers.
#include <QElapsedTimer>
#include <cstdint>
#include <memory>
#include <string>

class QTimer;

// Appends `line` to the FLENMARK_TRACE file; nothing without one.
void Trace(const std::string& line);

// With FLENMARK_TRACE_LATENESS=1: a 20 ms timer notes the worst lateness while files are added
// ("adding lateness max N ms" when adding ends) and during each batch ("lateness max N ms" at
// its end), and every moment later than 50 ms ("late N ms at T ms, busy C ms": the time since
// the start and this thread's own processor time meanwhile). Without it nothing runs.
class lateness_probe {
 public:
  lateness_probe();
  ~lateness_probe();
  lateness_probe(const lateness_probe&) = delete;
  lateness_probe& operator=(const lateness_probe&) = delete;

  // The window's mode changed; `adding` while files are added.
  void ModeChanged(bool adding);
  void BatchStarted();
  void BatchEnded();

 private:
  void Tick();

  std::unique_ptr<QTimer> timer_;
  QElapsedTimer clock_;           // since the last tick
  QElapsedTimer since_start_;     // since the batch, or the adding, started
  qint64 worst_ = -1;             // ms; -1 while nothing is measured
  bool adding_measured_ = false;  // the lateness of adding files is being measured
  std::int64_t cpu_last_ = 0;     // this thread's processor time at the last tick, ms
};
