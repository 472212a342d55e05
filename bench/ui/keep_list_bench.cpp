// What keeping the list between sessions costs the window. Prints:
//  - the time to make the text of a list of N files and to write it (atomically, to the disk),
//    and to read it back (target: a write of 10,000 rows in a few milliseconds);
//  - adding N files through the fake encoder's probe with "Keep the list between sessions" on,
//    against the same adding with it off, as a ratio (target: at most 1.05);
//  - converting 200 files (fake encoder) of a list of N with the switch on, against off, as a
//    ratio (target: at most 1.05);
//  - the start that brings a list of N files back, against adding them the first time (their
//    probes' findings are reused: no encoder starts).
// Each run is repeated and the fastest counted; on and off alternate (the conversions in one
// window with its list of N).
//   keep_list_bench [--files N] [--convert N] [--runs N] [--only-converting]
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/os_utils.h"
#include "main_form_fixture.h"
#include "workflow/kept_list.h"

using namespace main_form_test;

namespace {

using bench_clock = std::chrono::steady_clock;

double Since(bench_clock::time_point start) {
  return std::chrono::duration<double>(bench_clock::now() - start).count();
}

std::string Fixed(double v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

void Print(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// A window with `count` files added; the switch as given.
TfrmMain& Filled(window_fixture& fx, int count, bool keep, double* adding_s) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) paths.push_back(fx.In("clip " + std::to_string(i) + ".mkv"));
  TfrmMain& w = fx.Open();
  w.Core().SetKeepList(keep);
  w.Core().Settings().SetAutoExplore(false);
  w.Core().Settings().SetPlaySound(false);
  const auto start = bench_clock::now();
  w.AddFiles(paths);
  fx.WaitIdle();
  if (adding_s) *adding_s = Since(start);
  if (w.Driver().Files().Count() != count)
    Print("  (only " + std::to_string(w.Driver().Files().Count()) + " added)");
  return w;
}

double Adding(int count, bool keep) {
  window_fixture fx;
  double s = 0;
  Filled(fx, count, keep, &s);
  return s;
}

// The start that brings a list of `count` files back, against adding them the first time.
void Restoring(int count) {
  window_fixture fx;
  double adding = 0;
  TfrmMain& w = Filled(fx, count, true, &adding);
  w.close();
  const auto start = bench_clock::now();
  TfrmMain& again = fx.Open();
  const double s = Since(start);
  Print("a start that brings back " + std::to_string(again.Driver().Files().Count()) +
        " files: " + Fixed(s, 2) + " s (adding them the first time: " + Fixed(adding, 2) +
        " s), ratio " + Fixed(s / adding, 3));
}

// Converting the last `convert` rows of a list of `count`, again and again in one window, the
// switch on and off in turn: the fastest of each.
void Converting(int count, int convert, int runs) {
  window_fixture fx;
  fx.Script("ok", ProgressText(2));
  fx.Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last"});
  TfrmMain& w = Filled(fx, count, true, nullptr);
  file_list& files = w.Driver().Files();
  // All but the last `convert` rows were converted before: they stay as they are.
  for (int i = 0; i < files.Count() - convert; ++i) {
    files.Item(i).status = status_done;
    files.Item(i).SetOutputPath(fx.Out() + "earlier " + std::to_string(i) + ".mp4");
  }
  double best[2] = {1e9, 1e9};
  for (int run = 0; run < 2 * runs; ++run) {
    const bool keep = run % 2 == 0;
    w.Core().SetKeepList(keep);
    for (int i = files.Count() - convert; i < files.Count(); ++i) {
      if (!files.Item(i).output_path.empty()) std::filesystem::remove(files.Item(i).output_path);
      files.Item(i).ResetOutput();
    }
    w.RepaintList();
    // The list written as the switch goes on is on the disk before the clock starts.
    QTest::qWait(1000);
    fx.messages.answers = {msg_result_no};  // "Convert them again?"
    const auto start = bench_clock::now();
    w.Action(main_action::convert)->trigger();
    fx.WaitIdle();
    const double s = Since(start);
    best[keep ? 0 : 1] = std::min(best[keep ? 0 : 1], s);
    int done = 0;
    for (int i = 0; i < files.Count(); ++i) done += files.Item(i).status == status_done ? 1 : 0;
    if (done != convert) Print("  (" + std::to_string(done) + " converted)");
  }
  Print("converting " + std::to_string(convert) + " files of a list of " + std::to_string(count) +
        " (fake encoder), " + std::to_string(runs) + " runs each: switch on " + Fixed(best[0], 2) +
        " s, off " + Fixed(best[1], 2) + " s, ratio " + Fixed(best[0] / best[1], 3) +
        " (target <= 1.05: " + (best[0] / best[1] <= 1.05 ? "ok" : "MISSED") + ")");
}

void TextAndWrite(int count) {
  window_fixture fx;
  file_list files;
  for (int i = 0; i < count; ++i) {
    auto item = std::make_unique<file_item>();
    item->SetInputPath(fx.Root() + "in/some folder/clip number " + std::to_string(i) + ".mkv");
    item->media.container = "matroska,webm";
    item->media.video.present = item->media.video.supported = true;
    item->media.video.codec = "h264 (High)";
    item->media.audio.codec = "aac (LC)";
    item->input_mtime_ns = 1700000000000000000 + i;
    files.InsertItem(i, std::move(item));
  }
  double text_ms = 1e9, write_ms = 1e9, read_ms = 1e9;
  std::string text;
  for (int run = 0; run < 5; ++run) {
    auto t = bench_clock::now();
    text = KeptList_Text(files);
    text_ms = std::min(text_ms, Since(t) * 1000);
    t = bench_clock::now();
    File_SaveBuf(fx.Root() + "list.txt", text.data(), static_cast<std::int64_t>(text.size()), true);
    write_ms = std::min(write_ms, Since(t) * 1000);
    t = bench_clock::now();
    std::vector<file_item> rows;
    std::string why;
    KeptList_Parse(text, rows, why);
    read_ms = std::min(read_ms, Since(t) * 1000);
  }
  Print("a list of " + std::to_string(count) + " files (" + Fixed(text.size() / 1e6, 2) +
        " MB): text " + Fixed(text_ms, 1) + " ms (on the window's thread, only when the list " +
        "changed), write " + Fixed(write_ms, 1) + " ms (on a thread of its own), read " +
        Fixed(read_ms, 1) + " ms");
}

}  // namespace

int main(int argc, char** argv) {
  int files = 10000, convert = 200, runs = 2;
  bool adding = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--only-converting") {
      adding = false;
      continue;
    }
    if (i + 1 >= argc) break;
    if (a == "--files")
      files = std::atoi(argv[++i]);
    else if (a == "--convert")
      convert = std::atoi(argv[++i]);
    else if (a == "--runs")
      runs = std::atoi(argv[++i]);
  }
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (adding) {
    TextAndWrite(files);
    Restoring(files);
    double add_on = 1e9, add_off = 1e9;
    for (int run = 0; run < runs; ++run) {
      // Alternating, so that a machine that gets busier midway burdens both.
      add_off = std::min(add_off, Adding(files, false));
      add_on = std::min(add_on, Adding(files, true));
    }
    Print("adding " + std::to_string(files) + " files (fake probe): switch on " + Fixed(add_on, 2) +
          " s, off " + Fixed(add_off, 2) + " s, ratio " + Fixed(add_on / add_off, 3) +
          " (target <= 1.05: " + (add_on / add_off <= 1.05 ? "ok" : "MISSED") + ")");
  }
  Converting(files, convert, runs);
  return 0;
}
