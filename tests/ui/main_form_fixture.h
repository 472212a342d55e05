#pragma once
// A main window on a scratch folder with the scripted fake encoder, a recording desktop and a
// message host that answers as told: what the window tests and the benchmarks start from.
#include <stdlib.h>

#include <QApplication>
#include <QTest>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../fake_ffmpeg/fake_encoder_files.h"
#include "encoder/ffmpeg_caps.h"
#include "encoder/ffmpeg_tools.h"
#include "foundation/msg_dlg.h"
#include "foundation/platform/os_platform.h"
#include "ui/main_form.h"
#include "ui_test_support.h"

namespace main_form_test {

inline std::string ProbeText(const std::string& duration, bool video, bool audio) {
  std::string t = "Input #0, matroska,webm, from 'x':\n  Duration: " + duration +
                  ", start: 0.000000, bitrate: 900 kb/s\n";
  if (video)
    t += "    Stream #0:0: Video: h264 (High), yuv420p(progressive), 640x360 [SAR 1:1 DAR 16:9], "
         "25 fps, 25 tbr, 1k tbn\n";
  if (audio) t += "    Stream #0:1: Audio: aac (LC), 48000 Hz, stereo, fltp, 128 kb/s\n";
  return t + "At least one output file must be specified\n";
}

// `seconds` progress lines, one per encoded second.
inline std::string ProgressText(int seconds) {
  std::string t;
  for (int s = 1; s <= seconds; ++s) {
    std::string ss = (s < 10 ? "0" : "") + std::to_string(s);
    t += "frame=   10 fps=0.0 q=28.0 size=" + std::to_string(64 * s) + "kB time=00:00:" + ss +
         ".00 bitrate= 100.0kbits/s speed=1x\r";
  }
  return t;
}

class window_fixture {
 public:
  window_fixture() {
    char tmpl[] = "/tmp/flenmark_uiXXXXXX";
    root_ = mkdtemp(tmpl);
    root_ += "/";
    std::filesystem::create_directories(root_ + "app/bin");
    std::filesystem::create_directories(root_ + "Data");
    std::filesystem::create_directories(root_ + "in");
    std::filesystem::create_directories(root_ + "out");
    std::filesystem::create_directories(root_ + "s");
    encoder_path = FLENMARK_FAKE_FFMPEG;
    Ffmpeg_SetInstalledCaps(Ffmpeg_CapsFull());
    setenv("FAKE_FFMPEG_RULES", (root_ + "s/rules").c_str(), 1);
    Script("av10", ProbeText("00:00:10.00", true, true));
    Script("a20", ProbeText("00:00:20.00", false, true));
    Rules({"^-i \tav10\t1"});
    previous_host_ = MsgDlg_GetHost();
    MsgDlg_SetHost(&messages);
  }
  ~window_fixture() {
    form.reset();
    MsgDlg_SetHost(previous_host_);
    unsetenv("FAKE_FFMPEG_RULES");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  settings_location Where() const { return Settings_Locate(root_ + "app/bin/"); }

  // Opens the window and runs its start-up; the output folder is the scratch one.
  TfrmMain& Open(std::vector<std::string> files = {}) {
    form = std::make_unique<TfrmMain>(Where(), std::move(files));
    form->output_dialog = [this](output_format_rec& rec) {
      ++dialogs;
      rec.folder = Out();
      return start;
    };
    form->open_link = [this](std::string_view id) { links.emplace_back(id); };
    form->show();
    form->FirstShow();
    WaitIdle();
    form->Core().Settings().SetLastOutputFolder(Out());
    return *form;
  }

  // Lets the window's event loop run until adding or the batch is over (a hung batch is ended
  // by the test runner's own time limit).
  void WaitIdle() {
    while (form && form->Driver().Busy()) QTest::qWait(10);
    QApplication::processEvents();
  }

  void Script(const std::string& name, const std::string& text) {
    FakeEncoder_WriteScript(root_, name, text);
  }
  void Rules(const std::vector<std::string>& lines) { FakeEncoder_WriteRules(root_, lines); }
  std::string In(const std::string& name) {
    std::ofstream(root_ + "in/" + name) << "x";
    return root_ + "in/" + name;
  }
  std::string Out() const { return root_ + "out/"; }
  const std::string& Root() const { return root_; }

  recording_os_services desktop;  // the desktop while the fixture lives
  recording_msg_host messages;
  std::unique_ptr<TfrmMain> form;
  std::vector<std::string> links;
  int dialogs = 0;
  bool start = true;

 private:
  std::string root_;
  msg_dlg_host* previous_host_ = nullptr;
};

}  // namespace main_form_test
