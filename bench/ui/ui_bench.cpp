// The main window under load. Prints:
//  - the worst lateness of a 10 ms timer in the event loop while a conversion runs with the
//    real encoder and while 50 files are added (real probes), against the same timer on an idle
//    event loop (target: at most 50 ms);
//  - the time per file when adding 1,000 and then 10,000 files through the fake encoder's
//    probe, and their ratio (target: flat, at most 1.25).
//   ui_bench [--small N] [--large N] [--skip-real] [--skip-many]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "main_form_fixture.h"

using namespace main_form_test;

namespace {

// Watches a 10 ms timer and keeps its worst lateness.
class lateness_probe {
 public:
  lateness_probe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      const qint64 now = clock_.nsecsElapsed();
      const double late = (now - last_) / 1e6 - 10.0;
      worst_ = std::max(worst_, late);
      if (inside && inside()) worst_inside_ = std::max(worst_inside_, late);
      last_ = now;
      ++ticks_;
    });
  }
  void Start() {
    worst_ = 0;
    worst_inside_ = 0;
    ticks_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  double Stop() {
    timer_.stop();
    return worst_;
  }
  int Ticks() const { return ticks_; }
  // The worst lateness of the ticks for which `inside` held (the encoder running).
  double WorstInside() const { return worst_inside_; }
  std::function<bool()> inside;

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  double worst_ = 0;
  double worst_inside_ = 0;
  int ticks_ = 0;
};

std::string Fixed(double v, int decimals) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, end);
}

void Print(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

bool Run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

double IdleBaseline(lateness_probe& probe) {
  probe.Start();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return probe.Stop();
}

void RealEncoder(lateness_probe& probe, double idle) {
  window_fixture fx;
  encoder_path = Ffmpeg_DefaultPath();
  // What the encoder offers is learnt once at start-up (the program caches it), not here.
  Ffmpeg_SetInstalledCaps(std::nullopt);
  Ffmpeg_InstalledCaps();
  const std::string clip = fx.Root() + "in/clip.mkv";
  if (!Run("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25:"
           "duration=8 -f lavfi -i sine=duration=8 -c:v libx264 -preset ultrafast -pix_fmt "
           "yuv420p -c:a aac -shortest '" +
           clip + "'")) {
    Print("conversion: cannot make the sample clip with ffmpeg; skipped");
    return;
  }
  std::vector<std::string> many;
  const std::string small = fx.Root() + "in/small.wav";
  Run("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=duration=1 '" + small + "'");
  for (int i = 0; i < 50; ++i) {
    const std::string name = fx.Root() + "in/s" + std::to_string(i) + ".wav";
    std::filesystem::copy_file(small, name);
    many.push_back(name);
  }
  TfrmMain& w = fx.Open({clip});
  w.Core().Settings().SetAutoExplore(false);
  w.Core().Settings().SetPlaySound(false);

  probe.inside = [&w] { return !w.Driver().RunningTemp().empty(); };
  probe.Start();
  QElapsedTimer t;
  t.start();
  w.Action(main_action::convert)->trigger();
  fx.WaitIdle();  // the batch runs in the background
  const double converting = probe.Stop();
  probe.inside = nullptr;
  Print("conversion (real encoder, 8 s 720p clip to the start profile): " +
        Fixed(t.elapsed() / 1000.0, 2) + " s, " + std::to_string(probe.Ticks()) +
        " ticks, worst timer lateness " + Fixed(converting, 1) + " ms (" +
        Fixed(probe.WorstInside(), 1) + " ms while the encoder ran; idle loop " + Fixed(idle, 1) +
        " ms) target <= 50 ms: " + (converting <= 50 ? "ok" : "MISSED"));

  probe.Start();
  t.start();
  w.AddFiles(many);
  fx.WaitIdle();
  const double adding = probe.Stop();
  Print("adding 50 files (real probes): " + Fixed(t.elapsed() / 1000.0, 2) + " s, worst timer " +
        "lateness " + Fixed(adding, 1) + " ms (idle loop " + Fixed(idle, 1) +
        " ms) target <= 50 ms: " + (adding <= 50 ? "ok" : "MISSED"));
}

// The same probes without a window: what adding costs at least.
double BareProbe(int count) {
  window_fixture fx;
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) paths.push_back(fx.In("f" + std::to_string(i) + ".mkv"));
  const auto start = std::chrono::steady_clock::now();
  for (const auto& p : paths) {
    media_info info;
    Ffmpeg_Probe(p, info);
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double us = s * 1e6 / count;
  Print("probing " + std::to_string(count) +
        " files without the window (fake probe): " + Fixed(us, 0) + " us per file");
  return us;
}

double PerFile(int count) {
  window_fixture fx;
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) paths.push_back(fx.In("f" + std::to_string(i) + ".mkv"));
  TfrmMain& w = fx.Open();
  if (qEnvironmentVariableIsSet("UI_BENCH_HIDDEN")) w.hide();
  const auto start = std::chrono::steady_clock::now();
  w.AddFiles(paths);
  fx.WaitIdle();  // the files are added in the background
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (w.Driver().Files().Count() != count)
    Print("  (only " + std::to_string(w.Driver().Files().Count()) + " added)");
  const double us = s * 1e6 / count;
  Print("adding " + std::to_string(count) + " files (fake probe): " + Fixed(s, 2) + " s, " +
        Fixed(us, 0) + " us per file");
  return us;
}

}  // namespace

int main(int argc, char** argv) {
  int small = 1000, large = 10000;
  bool real = true, many = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--small" && i + 1 < argc)
      small = std::atoi(argv[++i]);
    else if (a == "--large" && i + 1 < argc)
      large = std::atoi(argv[++i]);
    else if (a == "--skip-real")
      real = false;
    else if (a == "--skip-many")
      many = false;
  }
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  lateness_probe probe;
  const double idle = IdleBaseline(probe);
  if (real) RealEncoder(probe, idle);
  if (many) {
    const double bare = BareProbe(std::min(small, 500));
    const double a = PerFile(small);
    const double b = PerFile(large);
    Print("window / bare probe per file at " + std::to_string(small) +
          " files: " + Fixed(a / bare, 2));
    Print("time per file " + std::to_string(large) + " / " + std::to_string(small) + ": " +
          Fixed(b / a, 2) + " (target <= 1.25: " + (b / a <= 1.25 ? "ok" : "MISSED") + ")");
  }
  return 0;
}
