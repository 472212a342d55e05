// The batch driver with the scripted fake encoder and a fake window.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "../fake_ffmpeg/fake_encoder_files.h"
#include "encoder/ffmpeg_caps.h"
#include "encoder/ffmpeg_tools.h"
#include "foundation/graph_utils.h"
#include "foundation/kest_errors.h"
#include "foundation/platform/file_ops.h"
#include "profiles/output_profile_list.h"
#include "workflow/app_settings.h"
#include "workflow/app_startup.h"
#include "workflow/batch_driver.h"
#include "workflow/input_folders.h"
#include "workflow/output_files.h"
#include "workflow_cli_support.h"
#include "workflow_fakes.h"

namespace fs = std::filesystem;

namespace {

std::string ProbeText(const std::string& duration, bool video, bool audio) {
  std::string t = "Input #0, matroska,webm, from 'x':\n  Duration: " + duration +
                  ", start: 0.000000, bitrate: 900 kb/s\n";
  if (video)
    t += "    Stream #0:0: Video: h264 (High), yuv420p(progressive), 640x360 [SAR 1:1 DAR 16:9], "
         "25 fps, 25 tbr, 1k tbn\n";
  if (audio) t += "    Stream #0:1: Audio: aac (LC), 48000 Hz, stereo, fltp, 128 kb/s\n";
  return t + "At least one output file must be specified\n";
}

std::string Progress(const std::vector<std::string>& times) {
  std::string t;
  int kb = 0;
  for (const auto& time : times) {
    kb += 64;
    t += "frame=   10 fps=0.0 q=28.0 size=" + std::to_string(kb) + "kB time=" + time +
         " bitrate= 100.0kbits/s speed=1x\r";
  }
  return t;
}

// The arguments the fake encoder got, joined by "|".
std::string ArgsText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  for (char& c : text)
    if (c == '\0') c = '|';
  return text;
}

class WorkflowDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/flenmark_drvXXXXXX";
    root_ = mkdtemp(tmpl);
    root_ += "/";
    in_ = root_ + "in/";
    out_ = root_ + "out/";
    fs::create_directories(in_);
    fs::create_directories(root_ + "s");
    encoder_path = FLENMARK_FAKE_FFMPEG;
    Ffmpeg_SetInstalledCaps(Ffmpeg_CapsFull());
    setenv("FAKE_FFMPEG_RULES", (root_ + "s/rules").c_str(), 1);
    Script("av10", ProbeText("00:00:10.00", true, true));
    Script("a200", ProbeText("00:03:20.00", false, true));
    Script("v200", ProbeText("00:03:20.00", true, false));
    Script("av2", ProbeText("00:00:02.00", true, true));
    Script("ok", Progress({"00:00:01.00", "00:00:02.00"}));
    Script("half", Progress({"00:00:05.00"}));
    Script("100s", Progress({"00:01:40.00"}));
    Script("long", Progress({"00:00:05.00"}));
    profiles_ = ProfileList_Create();
    settings_.SetLastOutputFolder(out_);
    settings_.program_folder = "/opt/flenmark/";
    driver_ = std::make_unique<batch_driver>(*profiles_, settings_, view_);
    driver_->SetSelectedProfile(0);  // MPEG-4, extension mp4
  }
  void TearDown() override {
    driver_.reset();
    unsetenv("FAKE_FFMPEG_RULES");
    Tick_SetSource(nullptr);
    fs::remove_all(root_);
  }

  // Runs the driver's rounds until adding or the batch is over, as the window's event loop does.
  void Settle() {
    driver_->RunUntilIdle([this] { view_.Tick(); });
  }
  void Script(const std::string& name, const std::string& text) {
    FakeEncoder_WriteScript(root_, name, text);
  }
  void Rules(const std::vector<std::string>& lines) { FakeEncoder_WriteRules(root_, lines); }
  std::string In(const std::string& name) {
    std::ofstream(in_ + name) << "x";
    return in_ + name;
  }
  std::vector<std::string> OutFiles() {
    std::vector<std::string> names;
    if (fs::exists(out_))
      for (const auto& e : fs::directory_iterator(out_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }

  std::string root_, in_, out_;
  std::unique_ptr<profile_list> profiles_;
  app_settings settings_;
  fake_view view_;
  fake_msg_host messages_;
  msg_dlg_host_guard guard_{&messages_};
  std::unique_ptr<batch_driver> driver_;
};

}  // namespace

TEST_F(WorkflowDriver, ConvertsEachFileAndNumbersTakenNames) {
  Rules({"^-i \tav10\t1", "^-y\thalf\t0\toutput=last;output_bytes=3000"});
  driver_->AddFiles({In("a.avi"), In("a.mkv")});
  Settle();
  ASSERT_EQ(driver_->Files().Count(), 2);
  EXPECT_EQ(view_.modes, (std::vector<window_mode>{window_mode_adding, window_mode_idle}));
  driver_->Convert();
  Settle();

  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"a.mp4", "a_2.mp4"}));
  const file_item& a = driver_->Files().Item(0);
  const file_item& b = driver_->Files().Item(1);
  EXPECT_EQ(a.status, status_done);
  EXPECT_EQ(b.status, status_done);
  EXPECT_EQ(a.output_path, out_ + "a.mp4");
  EXPECT_EQ(b.output_path, out_ + "a_2.mp4");
  EXPECT_EQ(a.output_size, 3000);
  EXPECT_EQ(driver_->ConvertedCount(), 2);
  EXPECT_EQ(driver_->BatchState(), batch_finished);
  EXPECT_EQ(driver_->FinalText(), "Conversion finished");
  EXPECT_EQ(view_.modes, (std::vector<window_mode>{window_mode_adding, window_mode_idle,
                                                   window_mode_converting, window_mode_idle}));
  EXPECT_EQ(settings_.LastProfileId(), 0);  // the format chosen is remembered
  EXPECT_EQ(settings_.LastProfileDesc(), "H.264 AVC video, AAC audio");
  EXPECT_EQ(view_.labels[progress_label::remaining], "Conversion finished");
  EXPECT_EQ(view_.labels[progress_label::profile], "MPEG-4 <H.264 AVC video, AAC audio>");
  // Progress reached the title and ended on the plain one.
  EXPECT_TRUE(Has(view_.titles, "(25%) Flenmark"));
  EXPECT_TRUE(Has(view_.titles, "(75%) Flenmark"));
  EXPECT_EQ(view_.titles.back(), "Flenmark");
  EXPECT_EQ(view_.balloons.back(),
            "Done. Click the right-hand set of Play / Explore buttons to view the new files.");
  EXPECT_TRUE(view_.sounds.empty());  // a batch of 30 s or less plays nothing
  EXPECT_EQ(view_.explored, (std::vector<std::string>{out_ + "a_2.mp4"}));
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_TRUE(view_.hide_command_visible);
  EXPECT_FALSE(view_.shutdown_box_visible);

  // Again: the question about converted files; No skips them without any message.
  messages_.answers = {msg_result_no};
  view_.balloons.clear();
  driver_->Convert();
  Settle();
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].text, "Some files were already converted. Convert them again?");
  EXPECT_EQ(messages_.shown[0].preset, msg_result_no);
  EXPECT_EQ(driver_->Files().Item(0).status, status_done_earlier);
  EXPECT_EQ(driver_->Files().Item(0).output_path, out_ + "a.mp4");
  EXPECT_TRUE(view_.balloons.empty());
  EXPECT_EQ(OutFiles().size(), 2u);

  // Yes converts them again under new numbers.
  messages_.answers = {msg_result_yes};
  driver_->Convert();
  Settle();
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"a.mp4", "a_2.mp4", "a_3.mp4", "a_4.mp4"}));
  EXPECT_EQ(driver_->Files().Item(1).status, status_done);
}

TEST_F(WorkflowDriver, AddFilesFiltersFollowsLinksAndListsFailures) {
  Rules({"^-i \tav10\t1"});
  std::vector<std::string> paths;
  for (int i = 0; i < 25; ++i) paths.push_back(In("bad" + std::to_string(i) + ".avi"));
  paths.push_back(In("notes.txt"));  // skipped silently
  paths.push_back(In("song.ra"));
  fs::create_symlink(In("real.mkv"), in_ + "link.mp4");
  paths.push_back(in_ + "link.mp4");
  // A readable file: the rules answer probes whose path lies in the input folder and is a
  // file named av10 or real.mkv.
  Rules({"^-i " + in_ + "real.mkv\tav10\t1"});
  driver_->AddFiles(paths);
  Settle();
  ASSERT_EQ(driver_->Files().Count(), 1);
  EXPECT_EQ(driver_->Files().Item(0).input_path, in_ + "real.mkv");
  EXPECT_DOUBLE_EQ(driver_->Files().Item(0).file_duration_sec, 10);
  EXPECT_EQ(driver_->Files().Item(0).media_kind, 0);
  ASSERT_EQ(messages_.shown.size(), 1u);
  const std::string& text = messages_.shown[0].text;
  EXPECT_EQ(messages_.shown[0].title, "Error");
  // Each path with why it was refused (this fake encoder says nothing at all).
  const std::string why =
      ": the encoder cannot read this file: No duration in the encoder's description of the file";
  EXPECT_EQ(text.rfind("Error opening files:\r\n    " + in_ + "bad0.avi" + why + "\r\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("bad9.avi" + why + "    (...and 15 more files...)"), std::string::npos);
  EXPECT_EQ(text.find("bad10.avi"), std::string::npos);
  EXPECT_EQ(text.find("notes.txt"), std::string::npos);
  // Everything not added, in the order given, with its place among the paths; the skipped
  // extensions too, which the message leaves out.
  const auto& refused = driver_->Refused();
  ASSERT_EQ(refused.size(), 27u);
  for (std::size_t i = 0; i < 25; ++i) {
    EXPECT_EQ(refused[i].index, i);
    EXPECT_EQ(refused[i].path, in_ + "bad" + std::to_string(i) + ".avi");
    EXPECT_EQ(": " + refused[i].reason, why);
  }
  EXPECT_EQ(refused[25].index, 25u);
  EXPECT_EQ(refused[25].path, in_ + "notes.txt");
  EXPECT_EQ(refused[25].reason, "not a media file");
  EXPECT_EQ(refused[26].path, in_ + "song.ra");
  driver_->AddFiles({in_ + "gone.avi"});
  Settle();
  ASSERT_EQ(driver_->Refused().size(), 1u);
  EXPECT_EQ(driver_->Refused()[0].reason, "no such file");
  EXPECT_EQ(view_.rows, 1);
  EXPECT_EQ(view_.selected, 0);
  EXPECT_EQ(view_.modes.back(), window_mode_idle);
}

TEST_F(WorkflowDriver, MergeNamesOneOutputAndChecksStreams) {
  Rules({"^-i " + in_ + "x\tav10\t1", "^-i " + in_ + "y\tav10\t1", "^-i " + in_ + "mute\tv200\t1",
         "^-i " + in_ + "s\ta200\t1", "^-y\tok\t0\toutput=last;output_bytes=500;chunk=line"});
  driver_->AddFiles({In("s1.mp3"), In("s2.mp3")});
  Settle();
  EXPECT_TRUE(driver_->MergePossible());  // two audio-only files
  driver_->Files().Clear();
  driver_->AddFiles({In("mute.mp4"), In("x.avi")});
  Settle();
  EXPECT_FALSE(driver_->MergePossible());  // video-only with video+audio
  driver_->Files().Clear();
  driver_->AddFiles({In("x.avi"), In("y.avi")});
  Settle();
  ASSERT_TRUE(driver_->MergePossible());
  EXPECT_DOUBLE_EQ(driver_->MergeItem().file_duration_sec, 20);
  EXPECT_EQ(driver_->MergeItem().input_path, in_ + "x.avi");
  EXPECT_TRUE(driver_->MergeItem().is_merged_output);
  // A narrowed merged range survives a change of the list; a full one follows the new length.
  driver_->MergeItem().SetStart(5);
  driver_->AddFiles({In("y2.avi")});
  Settle();
  EXPECT_DOUBLE_EQ(driver_->MergeItem().file_duration_sec, 30);
  EXPECT_DOUBLE_EQ(driver_->MergeItem().start_sec, 5);
  EXPECT_DOUBLE_EQ(driver_->MergeItem().end_sec, 20);
  driver_->MergeItem().SetStart(0);
  driver_->MergeItem().SetEnd(30);
  driver_->Files().DeleteRange(2, 1);
  driver_->RecomputeMergeItem();
  EXPECT_DOUBLE_EQ(driver_->MergeItem().file_duration_sec, 20);
  EXPECT_DOUBLE_EQ(driver_->MergeItem().end_sec, 20);
  view_.merge = true;
  driver_->Convert();
  Settle();
  EXPECT_TRUE(view_.merge_offered);
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"Merged x.mp4"}));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(driver_->Files().Item(i).status, status_done);
    EXPECT_EQ(driver_->Files().Item(i).output_path, out_ + "Merged x.mp4");
  }
  EXPECT_EQ(driver_->MergeItem().output_size, 500);
  EXPECT_EQ(view_.labels[progress_label::input], "2 input files merged");
  // With merging chosen the reconvert question is not asked and everything merges again.
  driver_->Convert();
  Settle();
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"Merged x.mp4", "Merged x_2.mp4"}));
}

TEST_F(WorkflowDriver, FailedAndKilledEncodersLeaveNoTemporaryFile) {
  // One conversion exits with an error, one is killed mid-way; the batch goes on.
  Rules({"^-y -i " + in_ + "fail\tok\t1\toutput=last",
         "^-y -i " + in_ + "kill\tok\t0\toutput=last;info_file=" + root_ +
             "s/info;chunk=line;delay_ms=200;hold_ms=5000",
         "^-i \tav10\t1", "^-y\tok\t0\toutput=last;chunk=line"});
  driver_->AddFiles({In("fail.avi"), In("kill.avi"), In("good.avi")});
  Settle();
  ASSERT_EQ(driver_->Files().Count(), 3);
  bool killed = false;
  view_.on_events = [&] {
    if (killed || driver_->WindowMode() != window_mode_converting) return;
    std::ifstream info(root_ + "s/info");
    std::string line;
    if (std::getline(info, line) && line.rfind("pid=", 0) == 0) {
      kill(std::stoi(line.substr(4)), SIGKILL);
      killed = true;
    }
  };
  driver_->Convert();
  Settle();
  EXPECT_TRUE(killed);
  EXPECT_EQ(driver_->Files().Item(0).status, status_error);
  EXPECT_EQ(driver_->Files().Item(1).status, status_error);
  EXPECT_EQ(driver_->Files().Item(2).status, status_done);
  EXPECT_TRUE(driver_->Files().Item(0).output_path.empty());
  EXPECT_EQ(driver_->Files().Item(0).output_size, 0);
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"good.mp4"}));
  ASSERT_EQ(messages_.shown.size(), 1u);
  // Each failed file is listed with its reason.
  const std::string& text = messages_.shown[0].text;
  EXPECT_EQ(
      text.rfind("Error converting these input files:\r\n    " + in_ + "fail.avi\r\n        " +
                     driver_->Files().Item(0).reason + "\r\n    " + in_ + "kill.avi\r\n        ",
                 0),
      0u)
      << text;
  EXPECT_FALSE(driver_->Files().Item(0).reason.empty());
  EXPECT_TRUE(text.ends_with(driver_->Files().Item(1).reason)) << text;

  // A failed merge has its own message.
  Rules({"^-i \tav10\t1", "^-y\tok\t1\toutput=last"});
  messages_.shown.clear();
  view_.merge = true;
  driver_->Convert();
  Settle();
  EXPECT_EQ(driver_->Files().Item(2).status, status_error);
  ASSERT_FALSE(messages_.shown.empty());
  EXPECT_EQ(messages_.shown.back().text,
            "Merging failed:\r\n    " + driver_->Files().Item(2).reason);
  EXPECT_FALSE(driver_->Files().Item(2).reason.empty());
  EXPECT_EQ(view_.balloons.back(), "No files converted.");
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"good.mp4"}));
}

// The pump opens no dialog: the end of an adding and of a batch are published, and the owner
// shows them afterwards, outside the pump (the power-off countdown first, then the results).
TEST_F(WorkflowDriver, ThePumpPublishesAndTheOwnerShows) {
  Rules({"^-i " + in_ + "gone\t-\t1", "^-i \tav10\t1", "^-y -i " + in_ + "fail\tok\t1\toutput=last",
         "^-y\tok\t0\toutput=last"});
  auto pump_until_idle = [&] {
    do {
      driver_->Pump();
      driver_->WaitForEvent(20);
    } while (driver_->Busy());
  };
  driver_->AddFiles({In("good.avi"), In("fail.avi"), In("gone.avi")});
  pump_until_idle();
  ASSERT_EQ(driver_->Files().Count(), 2);
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(view_.news, 1);
  driver_->ShowNews();
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].text.rfind("Error opening files:", 0), 0u);
  driver_->ShowNews();  // shown once
  EXPECT_EQ(messages_.shown.size(), 1u);

  messages_.shown.clear();
  view_.on_bar = [&] {
    if (driver_->WindowMode() == window_mode_converting) view_.shutdown_ticked = true;
  };
  view_.power_off_works = false;
  messages_.answers = {msg_result_ok};
  driver_->Convert();
  pump_until_idle();
  EXPECT_EQ(view_.batches_ended, 1);
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_TRUE(view_.balloons.empty());
  EXPECT_EQ(view_.news, 2);
  driver_->ShowNews();
  EXPECT_EQ(view_.power_offs, 1);
  ASSERT_EQ(messages_.shown.size(), 3u);
  EXPECT_EQ(messages_.shown[0].text,
            "Turning computer off in a few seconds. Press CANCEL if you don't want to turn the "
            "computer off.");
  EXPECT_EQ(messages_.shown[1].text,
            "The computer could not be turned off. The conversion results are kept in the "
            "window.");
  EXPECT_EQ(messages_.shown[2].text.rfind(
                "Error converting these input files:\r\n    " + in_ + "fail.avi\r\n", 0),
            0u);
  EXPECT_EQ(view_.balloons, (std::vector<std::string>{Batch_BalloonText(false, 1)}));
}

TEST_F(WorkflowDriver, StopDuringTheLastFileInterruptsTheBatch) {
  Rules({"^-i \tav10\t1", "^-y -i " + in_ + "one\tok\t0\toutput=last",
         "^-y\tok\t0\toutput=last;chunk=line;delay_ms=300;hold_ms=5000"});
  driver_->AddFiles({In("one.avi"), In("two.avi")});
  Settle();
  view_.on_events = [&] {
    // The user ticks the shut-down box and stops once the second file runs.
    if (driver_->CurrentItem() == &driver_->Files().Item(1) &&
        driver_->Files().Item(1).status == status_converting &&
        driver_->StopRequest() == stop_none) {
      view_.shutdown_ticked = true;
      messages_.answers = {msg_result_yes};
      driver_->RequestStop();
    }
  };
  driver_->Convert();
  Settle();
  EXPECT_EQ(driver_->Files().Item(0).status, status_done);
  EXPECT_EQ(driver_->Files().Item(1).status, status_interrupted);
  EXPECT_EQ(driver_->BatchState(), batch_interrupted);
  EXPECT_EQ(driver_->FinalText(), "Conversion interrupted");
  EXPECT_EQ(messages_.Texts(), (std::vector<std::string>{"Stop current conversion?"}));
  EXPECT_EQ(view_.power_offs, 0);
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"one.mp4"}));
  // Stopped is no success: the balloon says so, with what was converted.
  EXPECT_EQ(view_.balloons.back(),
            "Stopped. 1 file was converted: click the right-hand set of Play / Explore buttons "
            "to view it.");
  EXPECT_EQ(Batch_BalloonText(true, 2),
            "Stopped. 2 files were converted: click the right-hand set of Play / Explore buttons "
            "to view them.");
  EXPECT_EQ(Batch_BalloonText(true, 0), "Stopped. No files converted.");
}

TEST_F(WorkflowDriver, ProgressFractionTitleAndInvalidLength) {
  // Two 200-second files; the encoder reports 100 s of each: the second gives 0.75.
  Rules({"^-i \ta200\t1", "^-y\t100s\t0\toutput=last"});
  driver_->AddFiles({In("p.mp3"), In("q.mp3")});
  Settle();
  driver_->Convert();
  Settle();
  EXPECT_TRUE(Has(view_.titles, "(25%) Flenmark"));
  EXPECT_TRUE(Has(view_.titles, "(75%) Flenmark"));
  EXPECT_TRUE(std::count(view_.bars.begin(), view_.bars.end(), 0.75) > 0);

  // A 2-second file whose encoder runs to 5 s: the length grows, the bar stops short.
  driver_->Files().Clear();
  Rules({"^-i \tav2\t1", "^-y\tlong\t0\toutput=last"});
  driver_->AddFiles({In("short.avi")});
  Settle();
  driver_->SetRandomSource([] { return 1; });
  view_.bars.clear();
  view_.remaining_texts.clear();
  driver_->Convert();
  Settle();
  EXPECT_TRUE(Has(view_.remaining_texts,
                  "This file reported invalid length... please wait until conversion ends..."));
  EXPECT_TRUE(Has(view_.titles, "(96%) Flenmark"));
  EXPECT_TRUE(std::count(view_.bars.begin(), view_.bars.end(), 0.96) > 0);
  EXPECT_DOUBLE_EQ(driver_->Files().Item(0).file_duration_sec, 5);
  EXPECT_DOUBLE_EQ(driver_->Files().Item(0).end_sec, 5);
}

TEST_F(WorkflowDriver, ABatchThatConvertsAsFilesArriveCountsTheFilesStillComing) {
  // a.avi (10 s) converts to its end while b.mp3 (200 s) is still being probed; b.mp3 is then
  // taken in the round that ends the adding, and its encoder reports 100 s.
  const std::string gate = root_ + "gate";
  std::ofstream(gate) << "x";
  Script("to10", Progress({"00:00:10.00"}));
  Rules({"^-i " + in_ + "b.mp3\ta200\t1\thold_while=" + gate, "^-i \tav10\t1",
         "-i " + in_ + "a.avi\tto10\t0\toutput=last", "^-y\t100s\t0\toutput=last"});
  driver_->SetProbeJobs(1);
  driver_->SetConvertJobs(1);
  std::vector<double> running;  // the bar while an encoder runs
  view_.on_bar = [&] {
    if (driver_->RunningJobs() > 0) running.push_back(view_.bars.back());
  };
  view_.on_events = [&] {
    const item_status s =
        driver_->Files().Count() > 0 ? driver_->Files().Item(0).status : status_convert;
    if (s != status_convert && s != status_converting) fs::remove(gate);
  };
  fs::create_directories(out_);  // as flenmark-cli makes it before converting as files arrive
  driver_->AddFiles({In("a.avi"), In("b.mp3")});
  ASSERT_TRUE(driver_->ConvertAsAdded(nullptr));
  Settle();
  ASSERT_EQ(driver_->Files().Count(), 2);
  EXPECT_EQ(driver_->Files().Item(0).status, status_done) << driver_->Files().Item(0).reason;
  EXPECT_EQ(driver_->Files().Item(1).status, status_done) << driver_->Files().Item(1).reason;
  ASSERT_FALSE(running.empty());
  // a.avi at its end is half of what was known then (b.mp3 counted at a.avi's length); b.mp3
  // at 100 s is 110 of 210 s.
  EXPECT_NEAR(*std::max_element(running.begin(), running.end()), 110.0 / 210.0, 1e-9);
  EXPECT_TRUE(std::count(running.begin(), running.end(), 0.5) > 0)
      << ::testing::PrintToString(running);
  EXPECT_EQ(view_.bars.back(), 1.0);
}

TEST_F(WorkflowDriver, ProbesYieldTheProcessorToTheWindowUnlessTold) {
  // The probes' encoders start below the window's priority (so that a window adding a large
  // folder on a busy machine still answers); flenmark-cli keeps its own.
  const std::string info = root_ + "s/probe_info";
  Rules({"^-i \tav10\t1\tinfo_file=" + info});
  errno = 0;
  const int own = getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  for (const int steps : {-1, 0, 5}) {
    SCOPED_TRACE(steps);
    if (steps >= 0) driver_->SetProbeNice(steps);
    fs::remove(info);
    driver_->Files().Clear();
    driver_->AddFiles({In("n.avi")});
    Settle();
    ASSERT_EQ(driver_->Files().Count(), 1);
    std::ifstream in(info);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const int expected = std::min(own + (steps < 0 ? 10 : steps), 19);  // -1: the default
    EXPECT_NE(text.find("nice=" + std::to_string(expected) + "\n"), std::string::npos) << text;
  }
  // The window's own thread keeps its priority.
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), own);
}

TEST_F(WorkflowDriver, SoundShutdownAndExploreAfterALongBatch) {
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last"});
  driver_->AddFiles({In("long.avi")});
  Settle();
  // A clock that moves 20 s per reading makes the batch last longer than 30 s.
  static std::uint32_t now = 0;
  now = 0;
  Tick_SetSource([] { return now += 20000; });
  fs::create_directories(root_ + "bin");
  std::ofstream(root_ + "bin/done.wav") << "RIFF";
  settings_.program_folder = root_ + "bin/";
  driver_->Convert();
  Settle();
  EXPECT_EQ(view_.sounds, (std::vector<std::string>{root_ + "bin/done.wav"}));
  settings_.SetPlaySound(false);
  settings_.SetAutoExplore(false);
  view_.explored.clear();
  // The shut-down box ticked during the batch: OK (also the countdown's answer) powers off.
  view_.on_events = [&] {
    if (driver_->WindowMode() == window_mode_converting) view_.shutdown_ticked = true;
  };
  messages_.answers = {msg_result_yes, msg_result_ok};
  driver_->Convert();
  Settle();
  EXPECT_EQ(view_.sounds.size(), 1u);
  EXPECT_TRUE(view_.explored.empty());
  ASSERT_EQ(messages_.shown.size(), 2u);
  EXPECT_EQ(messages_.shown[1].text,
            "Turning computer off in a few seconds. Press CANCEL if you don't want to turn the "
            "computer off.");
  EXPECT_EQ(messages_.shown[1].preset, msg_result_ok);
  EXPECT_EQ(messages_.shown[1].timeout_sec, 15);
  EXPECT_EQ(view_.power_offs, 1);
  EXPECT_EQ(view_.closes, 1);

  // A power-off the system refuses is told; the window stays with its results.
  view_.power_off_works = false;
  messages_.shown.clear();
  messages_.answers = {msg_result_yes, msg_result_ok};
  driver_->Convert();
  Settle();
  EXPECT_EQ(view_.power_offs, 2);
  EXPECT_EQ(view_.closes, 1);
  ASSERT_EQ(messages_.shown.size(), 3u);
  EXPECT_EQ(messages_.shown[2].text,
            "The computer could not be turned off. The conversion results are kept in the "
            "window.");
  EXPECT_EQ(messages_.shown[2].kind, msg_kind_error);
  EXPECT_EQ(driver_->Files().Item(0).status, status_done);
  EXPECT_EQ(view_.balloons.back(),
            "Done. Click the right-hand set of Play / Explore buttons "
            "to view the new files.");
}

// done.wav is looked for beside the program, then where an installed program keeps it
// (PREFIX/share/flenmark beside PREFIX/bin); without one the batch ends quietly.
TEST_F(WorkflowDriver, DoneSoundBesideTheProgramOrInShare) {
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last"});
  static std::uint32_t now = 0;
  Tick_SetSource([] { return now += 20000; });  // every batch lasts longer than 30 s
  settings_.SetAutoExplore(false);
  const std::string bin = root_ + "prefix/bin/";
  const std::string share = root_ + "prefix/share/flenmark/";
  const struct {
    const char* name;
    bool beside, in_share;
    std::string played;
  } rows[] = {
      {"beside the program", true, false, bin + "done.wav"},
      {"in share", false, true, share + "done.wav"},
      {"both: the program's own first", true, true, bin + "done.wav"},
      {"missing", false, false, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(root_ + "prefix");
    fs::create_directories(bin);
    fs::create_directories(share);
    if (r.beside) std::ofstream(bin + "done.wav") << "RIFF";
    if (r.in_share) std::ofstream(share + "done.wav") << "RIFF";
    EXPECT_EQ(Settings_DoneSoundFile(bin), r.played);
    EXPECT_EQ(Settings_DoneSoundFile(root_ + "prefix/bin"), r.played);  // no trailing "/"

    settings_.program_folder = bin;
    driver_->Files().Clear();
    driver_->AddFiles({In("long.avi")});
    Settle();
    view_.sounds.clear();
    messages_.shown.clear();
    now = 0;
    driver_->Convert();
    Settle();
    EXPECT_EQ(view_.sounds,
              r.played.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.played});
    EXPECT_TRUE(messages_.shown.empty());  // a missing sound is no error
  }
}

TEST_F(WorkflowDriver, StopAndCloseRequests) {
  // The later files probe slowly: the requests come while they are still being probed.
  Rules({"-i " + in_ + "s2\tav10\t1\tstart_delay_ms=20000",
         "-i " + in_ + "s3\tav10\t1\tstart_delay_ms=20000",
         "-i " + in_ + "c2\tav10\t1\tstart_delay_ms=20000", "^-i \tav10\t1",
         "^-y\tok\t0\toutput=last"});
  // Idle: Stop does nothing and the window may close.
  driver_->RequestStop();
  EXPECT_EQ(driver_->StopRequest(), stop_none);
  EXPECT_TRUE(driver_->CloseRequest());
  EXPECT_TRUE(messages_.shown.empty());

  // Adding: Stop needs no question; no probe starts after it, so the file announced at that
  // moment and the rest are not added.
  view_.on_events = [&] {
    if (driver_->WindowMode() == window_mode_adding && driver_->Files().Count() == 1)
      driver_->RequestStop();
  };
  driver_->AddFiles({In("s1.avi"), In("s2.avi"), In("s3.avi")});
  Settle();
  EXPECT_EQ(driver_->Files().Count(), 1);
  EXPECT_TRUE(messages_.shown.empty());

  // Converting: Stop asks; No goes on.
  view_.on_events = [&] {
    if (driver_->WindowMode() != window_mode_converting || !messages_.shown.empty()) return;
    messages_.answers = {msg_result_no};
    driver_->RequestStop();
  };
  driver_->Convert();
  Settle();
  EXPECT_EQ(messages_.Texts(), (std::vector<std::string>{"Stop current conversion?"}));
  EXPECT_EQ(driver_->Files().Item(0).status, status_done);

  // Closing while busy: asks, refuses either way, and Yes makes the operation close the
  // window itself when it ends; a second close request then goes ahead without a question.
  messages_.shown.clear();
  view_.on_events = [&] {
    if (driver_->WindowMode() != window_mode_adding || driver_->Files().Count() < 1) return;
    view_.on_events = nullptr;
    messages_.answers = {msg_result_no};
    EXPECT_FALSE(driver_->CloseRequest());
    EXPECT_EQ(driver_->StopRequest(), stop_none);
    messages_.answers = {msg_result_yes};
    EXPECT_FALSE(driver_->CloseRequest());
    EXPECT_EQ(driver_->StopRequest(), stop_and_exit);
    EXPECT_TRUE(driver_->CloseRequest());
  };
  driver_->AddFiles({In("c1.avi"), In("c2.avi")});
  Settle();
  EXPECT_EQ(messages_.Texts(), (std::vector<std::string>{"Abort current operation and exit?",
                                                         "Abort current operation and exit?"}));
  EXPECT_EQ(driver_->Files().Count(), 1);  // the stop came while c2 was being probed
  EXPECT_EQ(view_.closes, 1);
}

TEST_F(WorkflowDriver, OutputFolderThatCannotBeCreated) {
  std::ofstream(root_ + "file") << "x";
  settings_.SetLastOutputFolder(root_ + "file/sub/");
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last"});
  driver_->AddFiles({In("f.avi")});
  Settle();
  EXPECT_FALSE(driver_->EnsureOutputFolder());
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].title, "Warning");
  EXPECT_EQ(messages_.shown[0].text, "Output folder \"" + root_ +
                                         "file/sub/\" cannot be created. Please choose another "
                                         "folder to save converted files.");
  EXPECT_EQ(view_.folder_choices, 1);
  view_.chosen_folder = root_ + "chosen";
  EXPECT_TRUE(driver_->EnsureOutputFolder());
  EXPECT_EQ(settings_.LastOutputFolder(), root_ + "chosen/");
  EXPECT_TRUE(fs::is_directory(root_ + "chosen"));
  // With no files the output dialog is not even shown.
  driver_->Files().Clear();
  EXPECT_FALSE(driver_->ShowOutputDialog());
  EXPECT_EQ(view_.dialogs, 0);
}

TEST_F(WorkflowDriver, StartUpAndEndOfLife) {
  Rules({"^-i \tav10\t1"});
  fs::create_directories(root_ + "prog");
  settings_location where{root_ + "prog/", root_ + "prog/", root_ + "user/"};
  {
    fake_view view;
    app_core core(view);
    EXPECT_FALSE(core.Ready());
    ASSERT_TRUE(core.FirstShow(where, {In("cmd.avi")}));
    core.Driver().RunUntilIdle();
    EXPECT_TRUE(core.Ready());
    EXPECT_EQ(core.Driver().Files().Count(), 1);
    EXPECT_EQ(core.Driver().SelectedProfile(), 0);  // no last profile: the first video format
    EXPECT_EQ(core.Driver().WindowMode(), window_mode_idle);
    EXPECT_TRUE(core.Close());
    EXPECT_FALSE(core.Ready());
    EXPECT_TRUE(fs::exists(root_ + "prog/config.xml"));
    fs::remove(root_ + "prog/config.xml");
    core.EndOfLife();  // once only
    EXPECT_FALSE(fs::exists(root_ + "prog/config.xml"));
  }
  // The encoder is missing: the message names it and how to install it, the window closes, no
  // file is probed.
  // It is told in the plain system box, not the themed dialog.
  messages_.shown.clear();
  encoder_path = root_ + "no/ffmpeg";
  fake_view view;
  app_core core(view);
  std::vector<std::string> boxes;
  auto previous = SetErrorShowHandler([&](const std::string& t) { boxes.push_back(t); });
  EXPECT_FALSE(core.FirstShow(where, {In("cmd.avi")}));
  SetErrorShowHandler(previous);
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(boxes, std::vector<std::string>{Ffmpeg_MissingText(Ffmpeg_InstallCommand())});
  EXPECT_EQ(view.closes, 1);
  EXPECT_EQ(core.Driver().Files().Count(), 0);
}

TEST_F(WorkflowDriver, SettingsThatCannotBeSavedAreToldOnceWithWhereAndWhy) {
  Rules({"^-i \tav10\t1"});
  settings_location where{root_ + "prog/", root_ + "prog/", root_ + "user/"};
  // Both places are taken by folders: nothing can be written (root may write anywhere else).
  fs::create_directories(root_ + "prog/config.xml");
  fs::create_directories(root_ + "user/config.xml");
  fake_view view;
  app_core core(view);
  ASSERT_TRUE(core.FirstShow(where, {}));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].kind, msg_kind_warning);
  const std::string& text = messages_.shown[0].text;
  for (const std::string& part : {"\"" + root_ + "prog/config.xml\" (a folder has that name)",
                                  "\"" + root_ + "user/config.xml\" (a folder has that name)",
                                  std::string("Flenmark closes")})
    EXPECT_NE(text.find(part), std::string::npos) << text;
  // Every later save fails the same way and says nothing more; what was made stays.
  core.Settings().SetPlaySound(false);
  core.SaveSettings();
  output_format_rec rec;
  rec.folder = out_;
  rec.profile_index = 0;
  core.OutputDialogClosed(rec);
  EXPECT_EQ(messages_.shown.size(), 1u);
  EXPECT_FALSE(core.Settings().PlaySound());
  EXPECT_EQ(core.Settings().LastOutputFolder(), out_);
  // Once the user folder takes them, the user learns where they are kept.
  fs::remove_all(root_ + "user/config.xml");
  core.SaveSettings();
  ASSERT_EQ(messages_.shown.size(), 2u);
  EXPECT_NE(messages_.shown[1].text.find("kept in \"" + root_ + "user/config.xml\" instead"),
            std::string::npos)
      << messages_.shown[1].text;
  core.SaveSettings();
  EXPECT_EQ(messages_.shown.size(), 2u);
}

TEST_F(WorkflowDriver, FailuresNameWhatTheUserKnows) {
  // A full disk names the output folder, never the temporary file the encoder wrote; whether
  // the encoder then fails or ends with status 0.
  for (const char* exit : {"1", "0"}) {
    SCOPED_TRACE(std::string("encoder exit ") + exit);
    Script("full", "size=      64kB time=00:00:01.00 bitrate=N/A speed=1x\r\nError closing file " +
                       out_ + "_flmk_output_2.tmp: No space left on device\n");
    Rules({"^-i \tav10\t1", std::string("^-y\tfull\t") + exit + "\toutput=last"});
    driver_->Files().Clear();
    driver_->AddFiles({In("big.avi")});
    Settle();
    driver_->Convert();
    Settle();
    const file_item& f = driver_->Files().Item(0);
    EXPECT_EQ(f.status, status_error);
    EXPECT_EQ(f.reason,
              "The disk of the output folder \"" + out_ + "\" is full (no space left on device).");
    EXPECT_TRUE(OutFiles().empty());
  }
  // An encoder that ends well but wrote nothing: the reason names the output, not the
  // temporary file.
  Rules({"^-i \tav10\t1", "^-y\tok\t0"});
  driver_->Files().Clear();
  driver_->AddFiles({In("big.avi")});
  Settle();
  driver_->Convert();
  Settle();
  EXPECT_EQ(driver_->Files().Item(0).status, status_error);
  EXPECT_EQ(driver_->Files().Item(0).reason, "The encoder wrote no output to " + out_ + "big.mp4");
  // A text file named .mp3: the encoder only says "Invalid argument"; the reason says what that
  // means here.
  messages_.shown.clear();
  Script("text", in_ + "notes.mp3: Invalid argument\n");
  Rules({"^-i " + in_ + "notes.mp3\ttext\t1"});
  driver_->Files().Clear();
  driver_->AddFiles({In("notes.mp3")});
  Settle();
  EXPECT_EQ(driver_->Files().Count(), 0);
  ASSERT_EQ(driver_->Refused().size(), 1u);
  EXPECT_EQ(driver_->Refused()[0].reason,
            "not a media file the encoder can read (Invalid argument)");
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_NE(messages_.shown[0].text.find(in_ + "notes.mp3: not a media file the encoder can read"),
            std::string::npos)
      << messages_.shown[0].text;
}

TEST_F(WorkflowDriver, AFileThatAppearsDuringTheConversionIsNeverReplaced) {
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last;chunk=line;delay_ms=30;output_bytes=10"});
  driver_->AddFiles({In("race.avi")});
  Settle();
  view_.on_events = [&] {
    // Once the output is named and the encoder writes its temporary file.
    if (!driver_->RunningTemp().empty() && !fs::exists(out_ + "race.mp4"))
      std::ofstream(out_ + "race.mp4") << "theirs";
  };
  driver_->Convert();
  Settle();
  const file_item& f = driver_->Files().Item(0);
  EXPECT_EQ(f.status, status_done);
  EXPECT_EQ(f.output_path, out_ + "race_2.mp4");
  EXPECT_EQ(f.output_size, 10);
  std::ifstream theirs(out_ + "race.mp4");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs");
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"race.mp4", "race_2.mp4"}));

  // A merged output pushed to the next number: every input names the file really written.
  driver_->Files().Clear();
  driver_->AddFiles({In("m1.avi"), In("m2.avi")});
  Settle();
  view_.merge = true;
  view_.on_events = [&] {
    if (!driver_->RunningTemp().empty() && !fs::exists(out_ + "Merged m1.mp4"))
      std::ofstream(out_ + "Merged m1.mp4") << "theirs";
  };
  driver_->Convert();
  Settle();
  EXPECT_EQ(driver_->MergeItem().output_path, out_ + "Merged m1_2.mp4");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(driver_->Files().Item(i).status, status_done);
    EXPECT_EQ(driver_->Files().Item(i).output_path, out_ + "Merged m1_2.mp4");
  }
}

TEST_F(WorkflowDriver, RelativeNamesReachTheEncoderAsAbsolutePaths) {
  // Names the encoder would take for its protocols when given as they are.
  const std::string args_file = root_ + "s/args";
  Rules({"^-i " + in_ + "\tav10\t1", "^-y\tok\t0\toutput=last;args_file=" + args_file});
  In("concat:x.wav");
  In("pipe:1.wav");
  const fs::path previous = fs::current_path();
  fs::current_path(in_);
  driver_->AddFiles({"concat:x.wav", "./pipe:1.wav"});
  Settle();
  fs::current_path(previous);
  ASSERT_EQ(driver_->Files().Count(), 2) << (messages_.shown.empty() ? "" : messages_.Texts()[0]);
  EXPECT_EQ(driver_->Files().Item(0).input_path, in_ + "concat:x.wav");
  EXPECT_EQ(driver_->Files().Item(1).input_path, in_ + "pipe:1.wav");

  // A relative output folder is made absolute as well.
  fs::current_path(root_);
  settings_.SetLastOutputFolder("out/");
  driver_->Files().DeleteRange(1, 1);
  driver_->Convert();
  Settle();
  fs::current_path(previous);
  EXPECT_EQ(driver_->Files().Item(0).status, status_done);
  EXPECT_EQ(driver_->Files().Item(0).output_path, out_ + "concat:x.mp4");
  const std::string args = ArgsText(args_file);
  EXPECT_NE(args.find("-i|" + in_ + "concat:x.wav|"), std::string::npos) << args;
  EXPECT_NE(args.find("|" + out_ + "_flmk_output.tmp"), std::string::npos) << args;
}

TEST_F(WorkflowDriver, OnlyRegularFilesAreProbedAndStopEndsASlowProbe) {
  // Every probe would succeed: what is not a regular file must never reach the encoder.
  Rules({"^-i " + in_ + "slow\tav10\t1\tstart_delay_ms=4000", "^-i \tav10\t1"});
  const std::string fifo = in_ + "pipe.avi", sock = in_ + "sock.avi", dev = in_ + "zero.avi";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::vector<std::string> odd = {fifo, sock};
  if (mknod(dev.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0)
    odd.push_back(dev);
  else
    std::cout << "no device node made (needs root): devices not tried\n";
  fs::create_symlink(fifo, in_ + "link to pipe.mkv");
  std::vector<std::string> paths = odd;
  paths.push_back(in_ + "link to pipe.mkv");
  paths.push_back(In("fine.avi"));
  driver_->AddFiles(paths);
  Settle();
  close(fd);
  ASSERT_EQ(driver_->Files().Count(), 1);
  EXPECT_EQ(driver_->Files().Item(0).input_path, in_ + "fine.avi");
  ASSERT_EQ(messages_.shown.size(), 1u);
  std::string want = "Error opening files:";
  for (const auto& p : odd) want += "\r\n    " + p + ": not a regular file";
  want += "\r\n    " + fifo + ": not a regular file";  // the link, followed
  EXPECT_EQ(messages_.shown[0].text, want);

  // A Stop while a probe waits ends it at once: the file is neither added nor listed, and the
  // files after it are not tried.
  messages_.shown.clear();
  int calls = 0;
  view_.on_events = [&] {
    if (driver_->CurrentName() == in_ + "slow.avi" && ++calls == 3) driver_->RequestStop();
  };
  driver_->AddFiles({In("slow.avi"), In("after.avi")});
  Settle();
  EXPECT_EQ(driver_->Files().Count(), 1);
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(WorkflowDriver, StartAtOrBeyondTheEndFailsThatFileOnly) {
  Rules({"^-i " + in_ + "short\tav2\t1", "^-i \tav10\t1", "^-y\tok\t0\toutput=last"});
  driver_->AddFiles({In("long.avi"), In("short.avi")});
  Settle();
  ASSERT_EQ(driver_->Files().Count(), 2);
  for (int i = 0; i < 2; ++i) driver_->Files().Item(i).SetStart(5);
  driver_->Convert();
  Settle();
  const file_item& ok = driver_->Files().Item(0);
  const file_item& past = driver_->Files().Item(1);
  EXPECT_EQ(ok.status, status_done);
  EXPECT_TRUE(ok.reason.empty());
  EXPECT_EQ(past.status, status_error);
  EXPECT_NE(past.reason.find("start point is at or beyond the end"), std::string::npos)
      << past.reason;
  EXPECT_TRUE(past.output_path.empty());
  EXPECT_EQ(view_.ended_rows, (std::vector<int>{0, 1}));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"long.mp4"}));
  EXPECT_EQ(messages_.Texts().back(), "Error converting these input files:\r\n    " + in_ +
                                          "short.avi\r\n        " + past.reason);
}

TEST_F(WorkflowDriver, AnOutputFolderThatTakesNoFileFailsEveryFilePlainly) {
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last"});
  driver_->AddFiles({In("one.avi"), In("two.avi")});
  Settle();
  struct folder_case {
    std::string folder, reason;
  };
  std::vector<folder_case> cases;
  // No permission: root may write anywhere, but nobody may create files in /sys.
  if (geteuid() == 0) {
    cases.push_back({"/sys/", "Permission denied"});
  } else {
    fs::create_directories(root_ + "locked");
    chmod((root_ + "locked").c_str(), 0555);
    cases.push_back({root_ + "locked/", "Permission denied"});
  }
  const std::string ro = root_ + "ro/";
  fs::create_directories(ro);
  if (mount("tmpfs", ro.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0)
    cases.push_back({ro, "Read-only file system"});
  else
    std::cout << "cannot mount a read-only tmpfs here: that case is not tried\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    messages_.shown.clear();
    settings_.SetLastOutputFolder(c.folder);
    driver_->Convert();
    Settle();
    const std::string reason =
        "Cannot write to the output folder \"" + c.folder + "\": " + c.reason + ".";
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(driver_->Files().Item(i).status, status_error);
      EXPECT_EQ(driver_->Files().Item(i).reason, reason);
    }
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].text, "Error converting these input files:\r\n    " + in_ +
                                           "one.avi\r\n        " + reason + "\r\n    " + in_ +
                                           "two.avi\r\n        " + reason);
    EXPECT_EQ(view_.modes.back(), window_mode_idle);
    // No encoder ever ran: the panel names the last file tried, not "Initializing...".
    EXPECT_EQ(view_.labels[progress_label::input], in_ + "two.avi");
    EXPECT_EQ(view_.labels[progress_label::output], "");
    EXPECT_EQ(view_.labels[progress_label::profile],
              Profile_DisplayName(*ProfileList_Get(*profiles_, 0), false));
  }
  umount2(ro.c_str(), MNT_DETACH);
  chmod((root_ + "locked").c_str(), 0755);
}

TEST_F(WorkflowDriver, TheElapsedTimeIsShownFromTheStartEvenBelowASecond) {
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last;chunk=line;delay_ms=50"});
  driver_->AddFiles({In("quick.avi")});
  Settle();
  // The clock stands still: the whole batch takes no time, paused or not.
  Tick_SetSource([] { return std::uint32_t{5000}; });
  bool paused_seen = false;
  view_.on_events = [&] {
    if (paused_seen || driver_->RunningTemps().empty()) return;
    paused_seen = true;
    driver_->SetPaused(true);
    EXPECT_EQ(view_.labels[progress_label::elapsed], "0 sec");
    EXPECT_EQ(view_.labels[progress_label::remaining], "Paused");
    driver_->SetPaused(false);
  };
  driver_->Convert();
  Settle();
  EXPECT_TRUE(paused_seen);
  EXPECT_EQ(driver_->Files().Item(0).status, status_done);
  EXPECT_EQ(view_.labels[progress_label::elapsed], "0 sec");
  EXPECT_EQ(view_.labels[progress_label::remaining], "Conversion finished");
}

TEST_F(WorkflowDriver, AFailedMergeKeepsItsOutputNameAndReasonOnEveryRow) {
  Script("refused",
         "Stream #0:0 -> #0:0 (h264 (native) -> h264 (libx264))\n"
         "concat: Invalid data found when processing input\n");
  Rules({"^-i \tav10\t1", "^-y\trefused\t1\toutput=last"});
  driver_->AddFiles({In("x.avi"), In("y.avi")});
  Settle();
  view_.merge = true;
  driver_->Convert();
  Settle();
  EXPECT_EQ(view_.ended_rows, (std::vector<int>{0, 1}));  // together, after the merge
  for (int i = 0; i < 2; ++i) {
    const file_item& f = driver_->Files().Item(i);
    EXPECT_EQ(f.status, status_error);
    EXPECT_EQ(f.output_path, out_ + "Merged x.mp4");
    EXPECT_EQ(f.reason, driver_->MergeItem().reason);
    EXPECT_EQ(f.reason, "concat: Invalid data found when processing input");
  }
  EXPECT_TRUE(OutFiles().empty());
}

int (*real_rename)(const char*, const char*, unsigned) = nullptr;

TEST_F(WorkflowDriver, AThrowDuringABatchLeavesNoTemporaryFileAndSparesTheOtherFiles) {
  std::vector<std::string> boxes;
  auto previous = SetErrorShowHandler([&](const std::string& t) { boxes.push_back(t); });
  // t.avi is the victim; u.avi converts beside it.
  struct row {
    const char* name;
    std::string rules;
    std::function<void()> arm;
    bool whole_batch;  // the window failed: the batch ends and says so in an error box
  };
  int bar_calls = 0;
  const row rows[] = {
      {"the window throws while the encoders write",
       "^-y\tok\t0\toutput=last;chunk=line;delay_ms=200;hold_ms=5000",
       [&] {
         view_.on_bar = [&] {
           if (!driver_->RunningTemp().empty() && ++bar_calls == 3)
             throw std::runtime_error("the window is gone");
         };
       },
       true},
      {"the final move of one file throws", "^-y\tok\t0\toutput=last",
       [&] {
         real_rename = Platform_FileCalls().rename;
         Platform_FileCalls().rename = [](const char* from, const char* to, unsigned flags) -> int {
           if (std::string(to).ends_with("/t.mp4")) throw std::runtime_error("the disk is gone");
           return real_rename(from, to, flags);
         };
       },
       false},
  };
  for (int jobs : {1, 3}) {
    for (const row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + ", jobs " + std::to_string(jobs));
      file_calls_guard guard;
      Rules({"^-i \tav10\t1", r.rules});
      fs::remove_all(out_);
      driver_->Files().Clear();
      driver_->AddFiles({In("t.avi"), In("u.avi")});
      Settle();
      driver_->SetConvertJobs(jobs);
      boxes.clear();
      messages_.shown.clear();
      bar_calls = 0;
      r.arm();
      driver_->Convert();
      Settle();
      view_.on_bar = nullptr;
      const file_item& t = driver_->Files().Item(0);
      const file_item& u = driver_->Files().Item(1);
      EXPECT_EQ(t.status, status_error);
      EXPECT_TRUE(driver_->RunningTemps().empty());
      if (r.whole_batch) {
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(OutFiles(), std::vector<std::string>{});
      } else {
        // One file's failure is that file's alone, told with its reason.
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(t.reason, "the disk is gone");
        EXPECT_EQ(u.status, status_done);
        EXPECT_EQ(OutFiles(), std::vector<std::string>{"u.mp4"});
        ASSERT_FALSE(messages_.shown.empty());
        EXPECT_NE(messages_.shown.back().text.find(in_ + "t.avi"), std::string::npos);
      }
      EXPECT_FALSE(cli_test::AnyProcessMentions(out_ + "_flmk_output"));
    }
  }
  SetErrorShowHandler(previous);
}

TEST_F(WorkflowDriver, StopWithSeveralEncodersRunningLeavesNoTemporaryFileAndNoEncoder) {
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last;chunk=line;hold_ms=30000"});
  driver_->AddFiles({In("s1.avi"), In("s2.avi"), In("s3.avi"), In("s4.avi")});
  Settle();
  driver_->SetConvertJobs(3);
  view_.on_events = [&] {
    if (driver_->RunningTemps().size() < 3 || driver_->StopRequest() != stop_none) return;
    messages_.answers = {msg_result_yes};
    driver_->RequestStop();
  };
  driver_->Convert();
  Settle();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(driver_->Files().Item(i).status, status_interrupted) << i;
  EXPECT_EQ(driver_->Files().Item(3).status, status_convert);  // never started
  EXPECT_EQ(driver_->BatchState(), batch_interrupted);
  EXPECT_TRUE(OutFiles().empty());
  EXPECT_FALSE(cli_test::AnyProcessMentions(out_ + "_flmk_output"));
}

TEST_F(WorkflowDriver, AFileThatEndsWhileStopIsAskedIsKeptAndShownDone) {
  // fast.avi ends while the question is open; slow.avi is still running and is stopped.
  Rules({"^-i \tav10\t1", "-i " + in_ + "fast\tok\t0\toutput=last;chunk=line;delay_ms=100",
         "^-y\tok\t0\toutput=last;chunk=line;hold_ms=30000"});
  driver_->AddFiles({In("fast.avi"), In("slow.avi")});
  Settle();
  driver_->SetConvertJobs(2);
  messages_.while_open = [&] {
    // The window's event loop runs on while the dialog is open: the driver is pumped.
    cli_test::WaitFor(
        [&] {
          driver_->Pump();
          return driver_->Files().Item(0).status == status_done;
        },
        20000);
  };
  view_.on_events = [&] {
    if (driver_->RunningTemps().size() < 2 || driver_->StopRequest() != stop_none) return;
    view_.on_events = nullptr;
    messages_.answers = {msg_result_yes};
    driver_->RequestStop();
  };
  driver_->Convert();
  Settle();
  messages_.while_open = nullptr;
  EXPECT_EQ(messages_.shown.front().text, "Stop current conversion?");
  EXPECT_EQ(driver_->Files().Item(0).status, status_done);
  EXPECT_EQ(driver_->Files().Item(1).status, status_interrupted);
  EXPECT_EQ(OutFiles(), std::vector<std::string>{"fast.mp4"});
  EXPECT_FALSE(cli_test::AnyProcessMentions(out_ + "_flmk_output"));
}

TEST_F(WorkflowDriver, AFileThatEndedDuringTheStopQuestionButIsTakenAfterYesIsKeptAndShownDone) {
  // fast.avi's encoder ends while the question is open, but nothing is pumped then: the batch
  // takes that end only after the stop was answered Yes. The file converted whole all the same.
  const std::string info = root_ + "s/fast_info";
  Rules({"^-i \tav10\t1",
         "-i " + in_ + "fast\tok\t0\toutput=last;chunk=line;delay_ms=100;info_file=" + info,
         "^-y\tok\t0\toutput=last;chunk=line;hold_ms=30000"});
  driver_->AddFiles({In("fast.avi"), In("slow.avi")});
  Settle();
  driver_->SetConvertJobs(2);
  bool gone = false, asked = false;
  messages_.while_open = [&] {
    if (std::exchange(asked, true)) return;  // the stop question only
    // Gone means reaped: its run has returned, whatever the batch does next.
    gone = cli_test::WaitFor(
        [&] {
          std::ifstream in(info);
          std::string line;
          return std::getline(in, line) && line.rfind("pid=", 0) == 0 &&
                 !fs::exists("/proc/" + line.substr(4));
        },
        20000);
    EXPECT_EQ(driver_->Files().Item(0).status, status_converting);
  };
  view_.on_events = [&] {
    if (driver_->RunningTemps().size() < 2 || driver_->StopRequest() != stop_none) return;
    view_.on_events = nullptr;
    messages_.answers = {msg_result_yes};
    driver_->RequestStop();
  };
  driver_->Convert();
  Settle();
  messages_.while_open = nullptr;
  ASSERT_TRUE(gone);
  EXPECT_EQ(messages_.shown.front().text, "Stop current conversion?");
  const file_item& fast = driver_->Files().Item(0);
  EXPECT_EQ(fast.status, status_done);
  EXPECT_EQ(fast.output_path, out_ + "fast.mp4");
  EXPECT_EQ(fast.output_size, 1024);
  EXPECT_EQ(driver_->Files().Item(1).status, status_interrupted);
  EXPECT_EQ(driver_->ConvertedCount(), 1);
  EXPECT_EQ(view_.ended_rows, (std::vector<int>{0, 1}));
  EXPECT_EQ(OutFiles(), std::vector<std::string>{"fast.mp4"});
  EXPECT_FALSE(cli_test::AnyProcessMentions(out_ + "_flmk_output"));
}

TEST_F(WorkflowDriver, AFinalMoveThatFailsByItsReturnIsNotCountedAsConverted) {
  // The move of t.avi's output fails with an error code (no exception): t.avi is a failure
  // with its reason, its temporary file goes, and only files whose output is in place count.
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last"});
  struct move_case {
    std::vector<std::string> inputs;
    int jobs;
    int converted;
    std::string balloon;
  };
  const std::string done_balloon =
      "Done. Click the right-hand set of Play / Explore buttons to view the new files.";
  const move_case cases[] = {
      {{"t.avi"}, 1, 0, "No files converted."},
      {{"t.avi", "u.avi"}, 1, 1, done_balloon},
      {{"s.avi", "t.avi", "u.avi"}, 3, 2, done_balloon},
  };
  for (const move_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.inputs.size()) + " files, " + std::to_string(c.jobs) +
                 " at once");
    file_calls_guard guard;
    real_rename = Platform_FileCalls().rename;
    Platform_FileCalls().rename = [](const char* from, const char* to, unsigned flags) -> int {
      if (std::string(to).ends_with("/t.mp4")) {
        errno = EIO;
        return -1;
      }
      return real_rename(from, to, flags);
    };
    fs::remove_all(out_);
    driver_->Files().Clear();
    std::vector<std::string> paths;
    for (const auto& name : c.inputs) paths.push_back(In(name));
    driver_->AddFiles(paths);
    Settle();
    ASSERT_EQ(driver_->Files().Count(), static_cast<int>(c.inputs.size()));
    driver_->SetConvertJobs(c.jobs);
    messages_.shown.clear();
    view_.balloons.clear();
    driver_->Convert();
    Settle();
    std::vector<std::string> expected_outputs;
    std::string t_reason;
    for (int i = 0; i < driver_->Files().Count(); ++i) {
      const file_item& f = driver_->Files().Item(i);
      SCOPED_TRACE(f.input_path);
      if (c.inputs[static_cast<std::size_t>(i)] == "t.avi") {
        EXPECT_EQ(f.status, status_error);
        EXPECT_EQ(f.reason, "The converted file could not be moved to \"" + out_ + "t.mp4\": " +
                                std::error_code(EIO, std::generic_category()).message() + ".");
        t_reason = f.reason;
        EXPECT_EQ(f.output_path, "");
        EXPECT_EQ(f.output_size, 0);
      } else {
        EXPECT_EQ(f.status, status_done);
        expected_outputs.push_back(fs::path(f.output_path).filename());
      }
      // Done (what the desktop notification counts) exactly when the output is in place.
      EXPECT_EQ(f.status == status_done, !f.output_path.empty() && fs::exists(f.output_path));
    }
    EXPECT_EQ(driver_->ConvertedCount(), c.converted);
    EXPECT_EQ(driver_->CountWithStatus(StatusMask(status_done)), c.converted);
    EXPECT_EQ(view_.balloons, std::vector<std::string>{c.balloon});
    // The results name t.avi, and t.avi alone.
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].text,
              "Error converting these input files:\r\n    " + in_ + "t.avi\r\n        " + t_reason);
    std::sort(expected_outputs.begin(), expected_outputs.end());
    EXPECT_EQ(OutFiles(), expected_outputs);
  }
}

TEST_F(WorkflowDriver, PauseSuspendsEveryEncoderAndTheClockAndStopStillWorks) {
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last;chunk=line;delay_ms=300"});
  for (bool stop_while_paused : {false, true}) {
    SCOPED_TRACE(stop_while_paused ? "stop while paused" : "pause and resume");
    fs::remove_all(out_);
    driver_->Files().Clear();
    driver_->AddFiles({In("p1.avi"), In("p2.avi"), In("p3.avi")});
    Settle();
    driver_->SetConvertJobs(2);
    bool paused_seen = false;
    view_.on_events = [&] {
      if (paused_seen || driver_->RunningTemps().size() < 2) return;
      // Both encoders run: pause, and see them stopped and the clock stand still.
      driver_->SetPaused(true);
      EXPECT_TRUE(cli_test::WaitFor(
          [&] {
            const auto states = cli_test::ProcessStates(out_ + "_flmk_output");
            return states.size() == 2 && std::count(states.begin(), states.end(), 'T') == 2;
          },
          10000));
      const double elapsed = driver_->Predictor().Elapsed();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      driver_->Pump();
      EXPECT_EQ(driver_->Predictor().Elapsed(), elapsed);
      EXPECT_NE(view_.titles.back().find("Paused"), std::string::npos) << view_.titles.back();
      EXPECT_EQ(view_.labels[progress_label::remaining], "Paused");
      paused_seen = true;
      if (stop_while_paused) {
        messages_.answers = {msg_result_yes};
        driver_->RequestStop();
      } else {
        driver_->SetPaused(false);
      }
    };
    driver_->Convert();
    Settle();
    view_.on_events = nullptr;
    EXPECT_TRUE(paused_seen);
    EXPECT_FALSE(driver_->Paused());
    EXPECT_FALSE(cli_test::AnyProcessMentions(out_ + "_flmk_output"));
    if (stop_while_paused) {
      EXPECT_EQ(driver_->Files().Item(0).status, status_interrupted);
      EXPECT_TRUE(OutFiles().empty());
    } else {
      EXPECT_EQ(OutFiles(), (std::vector<std::string>{"p1.mp4", "p2.mp4", "p3.mp4"}));
    }
  }
}

TEST_F(WorkflowDriver, SameNamesFromTwoFoldersArePlannedAndConvertedUnderTwoNames) {
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last"});
  fs::create_directories(in_ + "a");
  fs::create_directories(in_ + "b");
  driver_->AddFiles({In("a/x.avi"), In("b/x.avi")});
  Settle();
  ASSERT_EQ(driver_->Files().Count(), 2);
  // The plan (what --dry-run prints) writes nothing, so it must remember the names it gave.
  const std::vector<planned_job> plan = driver_->PlanJobs();
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].output, out_ + "x.mp4");
  EXPECT_EQ(plan[1].output, out_ + "x_2.mp4");
  for (int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(out_);
    driver_->SetConvertJobs(jobs);
    messages_.answers = {msg_result_yes};  // convert again
    driver_->Convert();
    Settle();
    EXPECT_EQ(driver_->Files().Item(0).output_path, out_ + "x.mp4");
    EXPECT_EQ(driver_->Files().Item(1).output_path, out_ + "x_2.mp4");
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"x.mp4", "x_2.mp4"}));
  }
}

TEST_F(WorkflowDriver, AddingInParallelGivesTheSameListRowsAndErrorsAsOneByOne) {
  // Fifty files of every kind; the early ones probe slowly so that later ones end first.
  Rules({"_slow.avi\tav10\t1\tstart_delay_ms=60", "_fast.avi\tav2\t1", "_audio.mp3\ta200\t1",
         "^-i \t-\t1"});
  std::vector<std::string> paths;
  for (int i = 0; i < 50; ++i) {
    const std::string n = "f" + std::to_string(i);
    if (i % 7 == 3) {
      paths.push_back(In(n + ".txt"));  // skipped silently
    } else if (i % 11 == 4) {
      ASSERT_EQ(mkfifo((in_ + n + "_fast.avi").c_str(), 0644), 0);
      paths.push_back(in_ + n + "_fast.avi");
    } else if (i % 5 == 0) {
      paths.push_back(In(n + "_bad.avi"));
    } else {
      const char* kinds[] = {"_slow.avi", "_fast.avi", "_audio.mp3"};
      paths.push_back(In(n + kinds[i < 10 ? 0 : i % 3]));
    }
  }
  struct outcome {
    std::vector<std::string> rows;       // input, status, kind and duration of every row
    std::vector<std::string> announced;  // the row being opened, each time it changed
    std::vector<std::string> messages;
    int view_rows = 0, selected = 0;
  };
  auto add = [&](int jobs) {
    outcome o;
    driver_->Files().Clear();
    messages_.shown.clear();
    view_.on_events = [&] {
      const std::string shown = driver_->CurrentName() + " @" + std::to_string(view_.rows);
      if (o.announced.empty() || o.announced.back() != shown) o.announced.push_back(shown);
    };
    driver_->SetProbeJobs(jobs);
    driver_->AddFiles(paths);
    Settle();
    view_.on_events = nullptr;
    for (int i = 0; i < driver_->Files().Count(); ++i) {
      const file_item& f = driver_->Files().Item(i);
      o.rows.push_back(f.input_path + " " + std::to_string(static_cast<int>(f.status)) + " " +
                       std::to_string(f.media_kind) + " " + std::to_string(f.file_duration_sec));
    }
    o.messages = messages_.Texts();
    o.view_rows = view_.rows;
    o.selected = view_.selected;
    return o;
  };
  const outcome one = add(1);
  const outcome four = add(4);
  ASSERT_EQ(one.rows.size(), 31u);
  ASSERT_EQ(one.messages.size(), 1u);
  EXPECT_EQ(four.rows, one.rows);
  EXPECT_EQ(four.messages, one.messages);
  // The row being opened moves through the files in the order given, however the probes end.
  auto in_given_order = [&](const std::vector<std::string>& announced) {
    std::size_t at = 0;
    for (const std::string& shown : announced) {
      const std::string path = shown.substr(0, shown.rfind(" @"));
      while (at < paths.size() && paths[at] != path) ++at;
      if (at == paths.size()) return false;
    }
    return true;
  };
  EXPECT_TRUE(in_given_order(one.announced));
  EXPECT_TRUE(in_given_order(four.announced));
  EXPECT_EQ(four.view_rows, one.view_rows);
  EXPECT_EQ(four.selected, one.selected);
}

TEST_F(WorkflowDriver, AStopWhileAddingInParallelEndsEveryRunningProbeAtOnce) {
  Rules({"^-i \tav10\t1\tstart_delay_ms=20000"});
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) paths.push_back(In("wait" + std::to_string(i) + ".avi"));
  int calls = 0;
  view_.on_events = [&] {
    // Every worker has had time to start its probe.
    if (++calls == 6) driver_->RequestStop();
  };
  driver_->SetProbeJobs(4);
  driver_->AddFiles(paths);
  Settle();
  // Had a probe run to its end, its file would be in the list.
  EXPECT_EQ(driver_->Files().Count(), 0);
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_FALSE(cli_test::AnyProcessMentions(in_ + "wait"));
  EXPECT_EQ(view_.modes.back(), window_mode_idle);
}

TEST_F(WorkflowDriver, AFolderIsWalkedWhileThePumpGoesOnAndAStopEndsTheWalk) {
  Rules({"^-i \tav10\t1"});
  fs::create_directories(in_ + "f");
  In("f/b10.avi");
  In("f/b9.avi");
  // A walk held until the test lets it go (a slow network folder): adding has begun, and the
  // pump answers, while nothing is known of the folder's files yet.
  std::atomic<bool> go{false};
  driver_->SetFolderWalk([&go](const std::vector<std::string>& paths,
                               const std::function<bool()>& keep_going,
                               std::vector<std::string>* problems) {
    while (!go && keep_going()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Paths_ExpandFolders(paths, keep_going, problems);
  });
  driver_->AddFiles({in_ + "f", In("c.avi")});
  for (int i = 0; i < 3; ++i) driver_->Pump();
  EXPECT_TRUE(driver_->Busy());
  EXPECT_EQ(driver_->WindowMode(), window_mode_adding);
  EXPECT_EQ(driver_->Files().Count(), 0);
  go = true;
  Settle();
  ASSERT_EQ(driver_->Files().Count(), 3);
  EXPECT_EQ(driver_->Files().Item(0).input_path, in_ + "f/b9.avi");
  EXPECT_EQ(driver_->Files().Item(1).input_path, in_ + "f/b10.avi");
  EXPECT_EQ(driver_->Files().Item(2).input_path, in_ + "c.avi");

  // A Stop while the walk is held ends it, and the adding with it: nothing added, nothing said.
  go = false;
  driver_->Files().Clear();
  driver_->AddFiles({In("d.avi"), in_ + "f"});
  driver_->Pump();
  driver_->RequestStop();
  Settle();
  EXPECT_EQ(driver_->Files().Count(), 0);
  EXPECT_FALSE(driver_->Busy());
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(view_.modes.back(), window_mode_idle);
}

TEST_F(WorkflowDriver, ParallelJobsEndInInputOrderAndShowHowManyRun) {
  // slow's encoder stays until b and c have ended.
  const std::string hold = root_ + "hold";
  std::ofstream(hold) << "";
  Rules({"^-i \tav10\t1", "-i " + in_ + "slow\tok\t0\toutput=last;hold_while=" + hold,
         "^-y\tok\t0\toutput=last"});
  driver_->AddFiles({In("slow.avi"), In("b.avi"), In("c.avi"), In("d.avi")});
  Settle();
  ASSERT_EQ(driver_->Files().Count(), 4);
  driver_->Files().Item(3).status = status_done_earlier;
  driver_->Files().Item(3).SetOutputPath(out_ + "kept.mp4");
  view_.start = true;
  std::vector<std::string> inputs_shown;
  std::size_t most_temps = 0;
  view_.on_events = [&] {
    const std::string& shown = view_.labels[progress_label::input];
    if (inputs_shown.empty() || inputs_shown.back() != shown) inputs_shown.push_back(shown);
    most_temps = std::max(most_temps, driver_->RunningTemps().size());
    if (driver_->Files().Item(1).status == status_done &&
        driver_->Files().Item(2).status == status_done)
      fs::remove(hold);
  };
  driver_->SetConvertJobs(3);
  settings_.SetLastOutputFolder(out_);
  messages_.answers = {msg_result_no};  // keep the file converted earlier
  driver_->Convert();
  Settle();
  // b and c end long before slow, yet every row is told after the rows before it.
  EXPECT_EQ(view_.ended_rows, (std::vector<int>{0, 1, 2}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(driver_->Files().Item(i).status, status_done) << i;
  EXPECT_EQ(driver_->Files().Item(3).status, status_done_earlier);
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"b.mp4", "c.mp4", "slow.mp4"}));
  // The panel names the first running file in list order: slow.avi all along.
  EXPECT_EQ(inputs_shown, (std::vector<std::string>{in_ + "slow.avi"}));
  EXPECT_EQ(most_temps, 3u);
  EXPECT_TRUE(driver_->RunningTemps().empty());
  EXPECT_EQ(driver_->BatchState(), batch_finished);
  EXPECT_EQ(view_.modes.back(), window_mode_idle);
}

TEST_F(WorkflowDriver, AFileWithoutTheTrackAFormatNeedsIsRefusedBeforeTheEncoderStarts) {
  // Any conversion of "mute" leaves a mark: it must never start.
  Rules({"^-i " + in_ + "mute\tv200\t1", "^-i \tav10\t1",
         "^-y -i " + in_ + "mute\tok\t0\toutput=last;info_file=" + root_ + "s/mute_ran",
         "^-y\tok\t0\toutput=last"});
  int mp3 = -1;
  for (int i = 0; i < ProfileList_Count(*profiles_); ++i)
    if (ProfileList_Get(*profiles_, i)->data.preset.name == "MP3") mp3 = i;
  ASSERT_GE(mp3, 0);
  // The plan (what --dry-run prints) refuses it the same way, and gives its name to no one.
  driver_->AddFiles({In("before.avi"), In("mute.mp4"), In("after.avi")});
  Settle();
  driver_->SetSelectedProfile(mp3);
  const std::vector<planned_job> plan = driver_->PlanJobs();
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(plan[1].input, in_ + "mute.mp4");
  EXPECT_EQ(plan[1].refused, "This file has no audio track.");
  EXPECT_TRUE(plan[1].output.empty() && plan[1].args.empty());
  EXPECT_EQ(plan[2].output, out_ + "after.mp3");
  EXPECT_TRUE(plan[0].refused.empty() && plan[2].refused.empty());
  for (int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    driver_->Files().Clear();
    driver_->AddFiles({In("before.avi"), In("mute.mp4"), In("after.avi")});
    Settle();
    ASSERT_EQ(driver_->Files().Count(), 3);
    view_.profile_index = mp3;
    driver_->SetConvertJobs(jobs);
    messages_.shown.clear();
    driver_->Convert();
    Settle();
    const file_item& mute = driver_->Files().Item(1);
    EXPECT_EQ(mute.status, status_error);
    EXPECT_EQ(mute.reason, "This file has no audio track.");
    EXPECT_TRUE(mute.output_path.empty());
    EXPECT_FALSE(fs::exists(root_ + "s/mute_ran"));
    EXPECT_EQ(driver_->Files().Item(0).status, status_done);
    EXPECT_EQ(driver_->Files().Item(2).status, status_done);
    EXPECT_EQ(view_.ended_rows.back(), 2);
    ASSERT_FALSE(messages_.shown.empty());
    EXPECT_NE(messages_.shown.back().text.find(in_ + "mute.mp4"), std::string::npos);
    view_.ended_rows.clear();
  }
  // Merged, the same check speaks of the files.
  driver_->Files().Clear();
  driver_->AddFiles({In("mute1.mp4"), In("mute2.mp4")});
  Settle();
  ASSERT_TRUE(driver_->MergePossible());
  view_.merge = true;
  driver_->Convert();
  Settle();
  EXPECT_EQ(driver_->Files().Item(0).status, status_error);
  EXPECT_EQ(driver_->Files().Item(1).reason, "These files have no audio track.");
  EXPECT_FALSE(fs::exists(root_ + "s/mute_ran"));
}

TEST_F(WorkflowDriver, AFileOfUnknownLengthIsAddedAndConvertsWhole) {
  // The encoder lists the streams but prints no length (or one that cannot be true).
  Script("unknown", ProbeText("N/A", true, true));
  Script("tiny", ProbeText("00:00:00.01", true, true));
  Rules({"^-i " + in_ + "na\tunknown\t1", "^-i " + in_ + "tiny\ttiny\t1",
         "^-y\tlong\t0\toutput=last;args_file=" + root_ + "s/args"});
  driver_->AddFiles({In("na.ts"), In("tiny.mkv")});
  Settle();
  ASSERT_EQ(driver_->Files().Count(), 2);
  EXPECT_TRUE(messages_.shown.empty());
  for (int i = 0; i < 2; ++i) {
    const file_item& f = driver_->Files().Item(i);
    EXPECT_EQ(f.media_kind, 0);
    EXPECT_DOUBLE_EQ(f.file_duration_sec, 0);
    EXPECT_TRUE(f.media.video.present && f.media.audio.present);
  }
  driver_->SetRandomSource([] { return 2; });
  driver_->Convert();
  Settle();
  for (int i = 0; i < 2; ++i) {
    const file_item& f = driver_->Files().Item(i);
    EXPECT_EQ(f.status, status_done) << f.reason;
    // The length is learnt from the encoder.
    EXPECT_DOUBLE_EQ(f.file_duration_sec, 5);
    EXPECT_DOUBLE_EQ(f.end_sec, 5);
  }
  // The whole file: no length limit reaches the encoder.
  EXPECT_EQ(ArgsText(root_ + "s/args").find("|-t|"), std::string::npos)
      << ArgsText(root_ + "s/args");
  EXPECT_TRUE(Has(view_.remaining_texts,
                  "This file reported invalid length... please wait until conversion ends..."));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"na.mp4", "tiny.mp4"}));

  // Merged, the files of unknown length make one output too.
  view_.merge = true;
  driver_->Convert();
  Settle();
  EXPECT_EQ(driver_->Files().Item(0).status, status_done) << driver_->Files().Item(0).reason;
  EXPECT_TRUE(Has(OutFiles(), "Merged na.mp4"));
}

// ---- short files, several per encoder start ----

namespace {

// The encoder starts recorded in a calls file, each the arguments joined by spaces.
std::vector<std::string> Calls(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> calls;
  std::string call;
  while (std::getline(in, call, '\0')) calls.push_back(call);
  return calls;
}

int ProfileNamed(const profile_list& profiles, const std::string& name) {
  for (int i = 0; i < ProfileList_Count(profiles); ++i)
    if (ProfileList_Get(profiles, i)->data.preset.name == name) return i;
  return -1;
}

}  // namespace

class WorkflowGroups : public WorkflowDriver {
 protected:
  void SetUp() override {
    WorkflowDriver::SetUp();
    mp3_ = ProfileNamed(*profiles_, "MP3");
    view_.profile_index = mp3_;
    driver_->SetSelectedProfile(mp3_);
    driver_->SetConvertJobs(1);
  }
  // Six 10-second files, two named alike in two folders; with one encoder at once they go in
  // two groups of three.
  std::vector<std::string> SixFiles() {
    fs::create_directories(in_ + "sub");
    std::ofstream(in_ + "sub/a.avi") << "x";
    return {In("a.avi"), in_ + "sub/a.avi", In("b.avi"), In("c.avi"), In("d.avi"), In("e.avi")};
  }
  std::vector<std::string> TempFiles() {
    std::vector<std::string> temps;
    for (const auto& name : OutFiles())
      if (Output_IsTempName(name)) temps.push_back(name);
    return temps;
  }
  int mp3_ = -1;
};

TEST_F(WorkflowGroups, ShortFilesShareAnEncoderStartAndThePlanShowsIt) {
  const std::string calls = root_ + "s/calls";
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=every;calls_file=" + calls});
  ASSERT_EQ(Batch_GroupSize(6, 1), 3);
  ASSERT_EQ(Batch_GroupSize(30, 2), 8);
  ASSERT_EQ(Batch_GroupSize(1000, 2), group_max_files);
  driver_->AddFiles(SixFiles());
  Settle();
  ASSERT_EQ(driver_->Files().Count(), 6);
  // Each file keeps its own range and volume inside its group.
  driver_->Files().Item(1).SetStart(2);
  driver_->Files().Item(1).volume_pct = 150;
  const std::vector<planned_job> plan = driver_->PlanJobs();
  ASSERT_EQ(plan.size(), 6u);
  for (std::size_t k = 0; k < plan.size(); ++k) EXPECT_EQ(plan[k].group, k < 3 ? 1 : 2);
  EXPECT_EQ(plan[0].output, out_ + "a.mp3");
  EXPECT_EQ(plan[1].output, out_ + "a_2.mp3");
  EXPECT_EQ(plan[0].args, plan[2].args);

  driver_->Convert();
  Settle();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(driver_->Files().Item(i).status, status_done) << i;
  EXPECT_EQ(OutFiles(),
            (std::vector<std::string>{"a.mp3", "a_2.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"}));
  EXPECT_EQ(view_.ended_rows, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  const std::vector<std::string> starts = Calls(calls);
  ASSERT_EQ(starts.size(), 2u);
  // The first group: three inputs, the second with its own start point, then three outputs,
  // each taking its own input's sound, the second with its own volume.
  const std::string& first = starts[0];
  EXPECT_NE(first.find("-i " + in_ + "a.avi -ss 2.00 -i " + in_ + "sub/a.avi -i " + in_ + "b.avi"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("-map 0:a:0 -f mp3"), std::string::npos) << first;
  EXPECT_NE(first.find("-map 1:a:0 -f mp3"), std::string::npos) << first;
  EXPECT_NE(first.find("-map 2:a:0 -f mp3"), std::string::npos) << first;
  EXPECT_NE(first.find("-vol 384 " + out_ + "_flmk_output"), std::string::npos) << first;

  // Grouping off: a start per file, with the text a single file always had.
  driver_->SetGroupShortFiles(false);
  for (const planned_job& job : driver_->PlanJobs()) EXPECT_EQ(job.group, 0);
  fs::remove(calls);
  messages_.answers = {msg_result_yes};  // convert them again
  driver_->Convert();
  Settle();
  const std::vector<std::string> singles = Calls(calls);
  ASSERT_EQ(singles.size(), 6u);
  for (const std::string& call : singles) EXPECT_EQ(call.find("-map"), std::string::npos) << call;
  EXPECT_TRUE(TempFiles().empty());
}

TEST(ProbeChunks, FewStartsForAShortListEarlyRowsForALongOne) {
  struct probe_case {
    std::size_t paths;
    int workers;
    bool first_alone;
    std::vector<std::size_t> chunks;
  };
  const std::vector<probe_case> cases = {
      {0, 2, false, {}},
      {1, 2, true, {1}},
      {7, 2, false, {4, 3}},
      {7, 2, true, {1, 3, 3}},
      {30, 2, false, {15, 15}},
      {30, 2, true, {1, 15, 14}},
      {30, 1, false, {30}},
      {64, 2, false, {32, 32}},
      {100, 2, false, {1, 2, 4, 8, 16, 32, 32, 5}},
      {100, 2, true, {1, 2, 4, 8, 16, 32, 32, 5}},
      {5, 8, false, {1, 1, 1, 1, 1}},
  };
  for (const probe_case& c : cases)
    EXPECT_EQ(Probe_Chunks(c.paths, c.workers, c.first_alone), c.chunks)
        << c.paths << " paths, " << c.workers << " workers, first alone " << c.first_alone;
}

TEST_F(WorkflowGroups, AFailedOrKilledGroupConvertsItsFilesAgainOnePerStart) {
  // A group holding the unreadable input fails as a whole; the killed group's encoder dies
  // mid-way. Every file of theirs is converted again on its own: the good ones Done, the bad
  // one failed with its own reason, and no output of a failed group is ever called Done.
  const std::string calls = root_ + "s/calls";
  const std::string info = root_ + "s/info";
  Script("bad", in_ + "b.avi: Invalid data found when processing input\n");
  const std::string group1 = "^-y -i " + in_ + "a.avi -i " + in_ + "sub/a.avi -i " + in_ + "b.avi";
  Rules({"^-i \tav10\t1", group1 + "\tbad\t1\tcalls_file=" + calls,
         "^-y -i " + in_ + "b.avi\tbad\t1\tcalls_file=" + calls,
         "^-y -i " + in_ +
             "c.avi -i\tok\t0\toutput=every;chunk=line;delay_ms=100;"
             "hold_ms=20000;info_file=" +
             info + ";calls_file=" + calls,
         "^-y\tok\t0\toutput=every;calls_file=" + calls});
  driver_->AddFiles(SixFiles());
  Settle();
  ASSERT_EQ(driver_->Files().Count(), 6);
  bool killed = false;
  view_.on_events = [&] {
    std::ifstream in(info);
    std::string line;
    if (killed || !std::getline(in, line) || line.rfind("pid=", 0) != 0) return;
    // No file of the killed group is Done meanwhile.
    for (int i = 3; i < 6; ++i) EXPECT_NE(driver_->Files().Item(i).status, status_done);
    kill(std::stoi(line.substr(4)), SIGKILL);
    killed = true;
  };
  driver_->Convert();
  Settle();
  EXPECT_TRUE(killed);
  for (int i : {0, 1, 3, 4, 5}) EXPECT_EQ(driver_->Files().Item(i).status, status_done) << i;
  const file_item& bad = driver_->Files().Item(2);
  EXPECT_EQ(bad.status, status_error);
  EXPECT_EQ(bad.reason, in_ + "b.avi: Invalid data found when processing input");
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"a.mp3", "a_2.mp3", "c.mp3", "d.mp3", "e.mp3"}));
  // Two group starts, then one per file of theirs.
  EXPECT_EQ(Calls(calls).size(), 2u + 6u) << ::testing::PrintToString(Calls(calls));
  EXPECT_EQ(view_.ended_rows, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_NE(messages_.shown[0].text.find(in_ + "b.avi"), std::string::npos);
}

TEST_F(WorkflowGroups, StopAndPauseActOnAGroupAsOnOneFile) {
  const std::string gate = root_ + "s/gate";
  std::ofstream(gate) << "x";
  Rules({"^-i \tav10\t1", "^-y\thalf\t0\toutput=every;hold_while=" + gate});
  driver_->AddFiles(SixFiles());
  Settle();
  bool paused = false;
  view_.on_events = [&] {
    if (driver_->RunningJobs() < 3 || driver_->StopRequest() != stop_none) return;
    if (!paused) {
      driver_->SetPaused(true);
      EXPECT_EQ(view_.remaining_texts.back(), "Paused");
      driver_->SetPaused(false);
      paused = true;
    }
    // The group's files show their share of the group's progress.
    for (int row = 0; row < 3; ++row)
      EXPECT_EQ(driver_->Files().Item(row).status, status_converting);
    messages_.answers = {msg_result_yes};
    driver_->RequestStop();
  };
  driver_->Convert();
  Settle();
  EXPECT_TRUE(paused);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(driver_->Files().Item(row).status, status_interrupted) << row;
    EXPECT_EQ(driver_->Files().Item(row).reason, "Stopped by the user.");
  }
  for (int row = 3; row < 6; ++row) EXPECT_EQ(driver_->Files().Item(row).status, status_convert);
  EXPECT_EQ(driver_->BatchState(), batch_interrupted);
  EXPECT_TRUE(OutFiles().empty());
  EXPECT_FALSE(cli_test::AnyProcessMentions(out_ + "_flmk_output"));
}
