// flenmark-cli with the scripted fake encoder: streamed results, signals, reasons, JSON with
// any file name, usage errors and a missing encoder.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../fake_ffmpeg/fake_encoder_files.h"
#include "profiles/output_profile_list.h"
#include "workflow/app_settings.h"
#include "workflow_cli_support.h"

#ifdef FLENMARK_CLI

namespace fs = std::filesystem;

namespace {

std::string ProbeText(const std::string& duration) {
  return "Input #0, matroska,webm, from 'x':\n  Duration: " + duration +
         ", start: 0.000000, bitrate: 900 kb/s\n"
         "    Stream #0:0: Video: h264 (High), yuv420p(progressive), 640x360 [SAR 1:1 DAR 16:9], "
         "25 fps, 25 tbr, 1k tbn\n"
         "    Stream #0:1: Audio: aac (LC), 48000 Hz, stereo, fltp, 128 kb/s\n"
         "At least one output file must be specified\n";
}

// Each test gets its own temporary tree with input and output folders, a bin folder holding only a
// link to the fake encoder, a settings file and scripted encoder replies. Every run goes through
// Cli and Env so that only this tree is seen.
class CliWithFakeEncoder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the six X characters in place, so the template must be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/flenmark_clifXXXXXX";
    root_ = mkdtemp(tmpl);
    root_ += "/";
    in_ = root_ + "in/";
    out_ = root_ + "out/";
    // The folder names are relative to root_, which ends in a slash, so each becomes a direct
    // child of the temporary folder.
    for (const char* d : {"in", "bin", "s", "home"}) fs::create_directories(root_ + d);
    fs::create_symlink(FLENMARK_FAKE_FFMPEG, root_ + "bin/ffmpeg");
    // The comment line is the header that marks a Flenmark settings file; a file without it only
    // draws a warning (see the "no header.xml" case below).
    std::ofstream(root_ + "settings.xml") << "<!-- Flenmark: Configuration File -->\r\n";
    // Two probe replies: av10 for a 10-second input and av2 for a 2-second one, which the
    // start-point and probe tests tell apart.
    Script("av10", ProbeText("00:00:10.00"));
    Script("av2", ProbeText("00:00:02.00"));
    std::string ok;
    // Two progress lines ending in a carriage return, as the encoder prints them, at one and then
    // two seconds of media time.
    for (const char* t : {"00:00:01.00", "00:00:02.00"})
      ok += std::string("frame=   10 fps=0.0 q=28.0 size=  64kB time=") + t +
            " bitrate= 100.0kbits/s speed=1x\r";
    Script("ok", ok);
    // The encoder address and the tab are kept on purpose: the text results expect "[libmp3lame]
    // Error: broken parameters" with both cleaned out, while the JSON reason keeps the tab.
    Script("refused", "[libmp3lame @ 0x5581] Error: broken\tparameters\nConversion failed!\n");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Script(const std::string& name, const std::string& text) {
    FakeEncoder_WriteScript(root_, name, text);
  }
  void Rules(const std::vector<std::string>& lines) { FakeEncoder_WriteRules(root_, lines); }
  std::string In(const std::string& name) {
    std::ofstream(in_ + name) << "x";
    return in_ + name;
  }
  // PATH holds only the given folder, so whether an encoder is found depends on that folder alone;
  // HOME and the cache folder point into the tree, and FAKE_FFMPEG_RULES names the rules file
  // under s/.
  std::vector<std::string> Env(const std::string& path) const {
    return {"PATH=" + path, "HOME=" + root_ + "home", "XDG_CACHE_HOME=" + root_ + "cache",
            "FAKE_FFMPEG_RULES=" + root_ + "s/rules"};
  }
  // Puts the program and the test's own settings file in front of the arguments, so no run reads
  // settings from outside the tree.
  std::vector<std::string> Cli(std::vector<std::string> args) const {
    args.insert(args.begin(), {FLENMARK_CLI, "--config", root_ + "settings.xml"});
    return args;
  }
  cli_test::run_result Run(const std::vector<std::string>& args) {
    return cli_test::Run(Cli(args), root_ + "run", Env(root_ + "bin"));
  }

  std::string root_, in_, out_;
};

}  // namespace

// Three files run one at a time: the first converts, the second's encoder holds for 30 seconds,
// and the third is still waiting when SIGTERM or SIGHUP arrives.
TEST_F(CliWithFakeEncoder, ResultsStreamAndTermOrHangupStopsTheBatch) {
  // The encode rules start with -y, so the probe rule (starting with -i) never matches them; the
  // slow rule is listed first so it applies to slow.avi only.
  Rules({"^-i \tav10\t1", "^-y -i " + in_ + "slow\tok\t0\toutput=last;chunk=line;hold_ms=30000",
         "^-y\tok\t0\toutput=last"});
  const std::vector<std::string> files = {In("first.avi"), In("slow.avi"), In("never.avi")};
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    // Both signal passes share one output folder, so it is cleared first; otherwise the second
    // pass would write first_2.mp3 and its first line would differ.
    fs::remove_all(out_);
    // One start per file: the last file is still to be started when the signal comes.
    std::vector<std::string> args = {"--format", "MP3", "-o", out_, "--jobs", "1", "--no-grouping"};
    args.insert(args.end(), files.begin(), files.end());
    // Standard output is a file, not a terminal: the first result must show while the batch
    // still runs.
    const std::string out_file = root_ + "stream.out";
    pid_t pid = cli_test::Start(Cli(args), out_file, root_ + "stream.err", Env(root_ + "bin"));
    ASSERT_GT(pid, 0);
    const std::string first_line = "Done\t" + in_ + "first.avi\t" + out_ + "first.mp3\t1024\n";
    // Waits until the first result is on standard output and the second file's temporary output
    // exists, which shows that results appear while the batch is still running.
    const bool streamed = cli_test::WaitFor(
        [&] {
          return cli_test::ReadAll(out_file) == first_line && fs::exists(out_ + "_flmk_output.tmp");
        },
        15000);
    kill(pid, sig);
    const int status = cli_test::Wait(pid);
    EXPECT_TRUE(streamed) << cli_test::ReadAll(out_file);
    // The expected exit status follows the shell convention of 128 plus the signal number.
    EXPECT_EQ(status, 128 + sig);
    // The interrupted file gets an empty output, size 0 and the reason; the file never started is
    // reported as Convert with no reason.
    EXPECT_EQ(cli_test::ReadAll(out_file), first_line + "Interrupted\t" + in_ +
                                               "slow.avi\t\t0\tStopped by the user.\n" +
                                               "Convert\t" + in_ + "never.avi\t\t0\n");
    // The interrupted encode must not leave its temporary file behind.
    EXPECT_FALSE(fs::exists(out_ + "_flmk_output.tmp"));
  }
}

TEST_F(CliWithFakeEncoder, FailuresSayWhyInTextAndJson) {
  // The short.avi probe rule comes before the general probe rule so that file gets the 2-second
  // reply. The bad rule has no anchor, so it matches the encode command, which has -i and the path
  // somewhere after -y.
  Rules({"^-i " + in_ + "short\tav2\t1", "^-i \tav10\t1",
         "-i " + in_ + "bad\trefused\t1\toutput=last", "^-y\tok\t0\toutput=last"});
  const std::vector<std::string> files = {In("good.avi"), In("bad.avi"), In("short.avi")};
  // One file after another, and three at once: the same text and the same JSON.
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    // --start 5 is past the end of the 2-second short.avi, so that file fails before encoding, and
    // the message quotes its duration.
    std::vector<std::string> args = {"--format", "MP3", "-o", out_, "--start", "5", "--jobs", jobs};
    args.insert(args.end(), files.begin(), files.end());
    fs::remove_all(out_);
    auto r = Run(args);
    // Any failed file makes the exit status 1, even when other files were converted.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "Done\t" + in_ + "good.avi\t" + out_ + "good.mp3\t1024\n" + "ERROR\t" + in_ +
                         "bad.avi\t\t0\t[libmp3lame] Error: broken parameters\n" + "ERROR\t" + in_ +
                         "short.avi\t\t0\tNothing to convert: the start point is at or beyond "
                         "the end of the file (its duration is 00:00:02.000).\n");

    args.push_back("--json");
    fs::remove_all(out_);
    r = Run(args);
    // Parsing with exceptions off returns a discarded value on bad input, so is_array also catches
    // output that is not JSON.
    auto results = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(results.is_array()) << r.out << r.err;
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0]["reason"], "");
    EXPECT_EQ(results[0]["output"], out_ + "good.mp3");
    EXPECT_EQ(results[0]["output_size"], 1024);
    EXPECT_EQ(results[1]["reason"], "[libmp3lame] Error: broken\tparameters");
    EXPECT_EQ(results[2]["status"], "ERROR");
  }

  // A failed merge: every row names the merged output and says why.
  Rules({"^-i \tav10\t1", "^-y\trefused\t1\toutput=last"});
  auto r = Run({"--format", "MP3", "-o", out_, "--merge", "--json", files[0], files[1]});
  EXPECT_EQ(r.status, 1);
  auto results = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(results.is_array()) << r.out << r.err;
  for (const auto& row : results) {
    EXPECT_EQ(row["status"], "ERROR");
    // The merged output is named after the first input, and every row reports that name even
    // though nothing was written.
    EXPECT_EQ(row["output"], out_ + "Merged good.mp3");
    EXPECT_EQ(row["reason"], "[libmp3lame] Error: broken\tparameters");
  }
}

TEST_F(CliWithFakeEncoder, EveryInputGivenHasAResultInItsPlaceWithItsReason) {
  // The probe reply for broken.mp4 is the encoder's invalid-data error, and its text shows up
  // inside that file's reason.
  Script("invalid", in_ + "broken.mp4: Invalid data found when processing input\n");
  // What the encoder makes of a headerless raw file: raw video of no size.
  Script("raw",
         "Input #0, image2, from 'x':\n  Duration: 00:00:00.04, start: 0.000000, bitrate: 4000 "
         "kb/s\n  Stream #0:0: Video: rawvideo, none, 25 fps, 25 tbr, 25 tbn\n"
         "At least one output file must be specified\n");
  // Five inputs, each failing in a different way except good.avi at index 2; missing.avi is never
  // created, so its reason is "no such file".
  Rules({"^-i " + in_ + "broken\tinvalid\t1", "^-i " + in_ + "headerless\traw\t1", "^-i \tav10\t1",
         "^-y\tok\t0\toutput=last"});
  const std::vector<std::string> files = {In("broken.mp4"), In("notes.txt"), In("good.avi"),
                                          In("headerless.raw"), in_ + "missing.avi"};
  const std::vector<std::string> reasons = {
      "not a media file the encoder can read (Invalid data found when processing input)",
      "not a media file", "", "no audio or video stream", "no such file"};
  // The same results are expected whether the files run one after another or three at once.
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    std::vector<std::string> args = {"--format", "MP3", "-o", out_, "--jobs", jobs};
    args.insert(args.end(), files.begin(), files.end());
    fs::remove_all(out_);
    auto r = Run(args);
    EXPECT_EQ(r.status, 1) << r.err;
    std::string want;
    // Builds the expected text in input order: a Done row only at index 2, and an ERROR row with
    // an empty output, size 0 and its reason everywhere else.
    for (std::size_t i = 0; i < files.size(); ++i)
      want += i == 2 ? "Done\t" + files[i] + "\t" + out_ + "good.mp3\t1024\n"
                     : "ERROR\t" + files[i] + "\t\t0\t" + reasons[i] + "\n";
    EXPECT_EQ(r.out, want);
    // The message says why too, without a doubled word.
    EXPECT_NE(r.err.find("Error opening files:\n    " + files[0] + ": " + reasons[0] + "\n"),
              std::string::npos)
        << r.err;
    // Makes sure the standard error message does not print "Error:" in front of a reason that
    // already begins with "Error".
    EXPECT_EQ(r.err.find("Error: Error"), std::string::npos) << r.err;

    args.push_back("--json");
    fs::remove_all(out_);
    r = Run(args);
    EXPECT_EQ(r.status, 1) << r.err;
    auto results = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(results.is_array()) << r.out << r.err;
    ASSERT_EQ(results.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(results[i]["input"], files[i]);
      EXPECT_EQ(results[i]["status"], i == 2 ? "Done" : "ERROR");
      EXPECT_EQ(results[i]["reason"], reasons[i]);
      EXPECT_EQ(results[i]["output"], i == 2 ? out_ + "good.mp3" : "");
    }
  }

  // Nothing could be added: still one result per input.
  auto r = Run({"--format", "MP3", "-o", out_, "--json", files[0], files[1]});
  EXPECT_EQ(r.status, 1);
  auto results = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(results.is_array()) << r.out << r.err;
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]["reason"], reasons[0]);
  EXPECT_EQ(results[1]["reason"], reasons[1]);

  // The probe says what adding says: the raw file is no file to convert.
  r = Run({"--probe", "--json", files[3], files[2]});
  EXPECT_EQ(r.status, 1);
  auto probes = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(probes.is_array()) << r.out << r.err;
  EXPECT_EQ(probes[0]["ok"], false);
  EXPECT_EQ(probes[0]["reason"], "no audio or video stream");
  EXPECT_EQ(probes[0]["video"]["codec"], "rawvideo");
  EXPECT_EQ(probes[1]["ok"], true);
  r = Run({"--probe", files[3]});
  // The plain-text probe puts the path on one line and the reason, indented, on the next.
  EXPECT_EQ(r.out, files[3] + "\n  cannot be converted: no audio or video stream\n");
}

// Two inputs share the base name x.wav. The first keeps x.mp3 and the second gets x_2.mp3 even
// when the second finishes first.
TEST_F(CliWithFakeEncoder, ParallelJobsReportInInputOrderAndNameOutputsInThatOrder) {
  // The first file's encoder stays until the others have ended (the test lets it go), yet
  // every result follows it, and the name x.mp3 stays the first file's.
  const std::string hold = root_ + "hold";
  // Only encodes of files under a/ hold, and only while the hold file exists.
  Rules({"^-i \tav10\t1", "-i " + in_ + "a/\tok\t0\toutput=last;hold_while=" + hold,
         "^-y\tok\t0\toutput=last"});
  fs::create_directories(in_ + "a");
  fs::create_directories(in_ + "b");
  const std::vector<std::string> files = {In("a/x.wav"), In("b/x.wav"), In("c.wav")};
  const std::string want = "Done\t" + in_ + "a/x.wav\t" + out_ + "x.mp3\t1024\n" + "Done\t" + in_ +
                           "b/x.wav\t" + out_ + "x_2.mp3\t1024\n" + "Done\t" + in_ + "c.wav\t" +
                           out_ + "c.mp3\t1024\n";
  // Runs with three jobs first, because that pass creates the hold file and then removes it; the
  // one-job pass then runs with nothing held.
  for (const char* jobs : {"3", "1"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    fs::remove_all(out_);
    if (std::string(jobs) == "3") std::ofstream(hold) << "";
    std::vector<std::string> args = {"--format", "MP3", "-o", out_, "--jobs", jobs};
    args.insert(args.end(), files.begin(), files.end());
    const std::string out_file = root_ + "order.out";
    pid_t pid = cli_test::Start(Cli(args), out_file, root_ + "order.err", Env(root_ + "bin"));
    ASSERT_GT(pid, 0);
    // While the first file is held, the later files are already converted, but standard output
    // stays empty: results come out in input order, so nothing is printed until the first file
    // ends.
    if (std::string(jobs) == "3") {
      // Both later files are converted while the first still runs; nothing is told yet.
      EXPECT_TRUE(cli_test::WaitFor(
          [&] { return fs::exists(out_ + "x_2.mp3") && fs::exists(out_ + "c.mp3"); }, 10000));
      EXPECT_TRUE(fs::exists(out_ + "_flmk_output.tmp"));
      EXPECT_EQ(cli_test::ReadAll(out_file), "");
      fs::remove(hold);
    }
    EXPECT_EQ(cli_test::Wait(pid), 0) << cli_test::ReadAll(root_ + "order.err");
    EXPECT_EQ(cli_test::ReadAll(out_file), want);
    // After the batch, only .mp3 files remain, so no temporary output is left over.
    for (const auto& e : fs::directory_iterator(out_))
      EXPECT_EQ(e.path().extension(), ".mp3") << e.path();
  }
}

// Two jobs on three files: Ctrl+C is sent while both encoders hold. Each running file must be
// reported as interrupted, and the third as never started.
TEST_F(CliWithFakeEncoder, CtrlCWithTwoRunningJobsLeavesNoTemporaryFileAndNoEncoder) {
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last;chunk=line;hold_ms=30000"});
  const std::vector<std::string> files = {In("one.wav"), In("two.wav"), In("three.wav")};
  std::vector<std::string> args = {"--format", "MP3", "-o", out_, "--jobs", "2"};
  args.insert(args.end(), files.begin(), files.end());
  const std::string out_file = root_ + "int.out";
  pid_t pid = cli_test::Start(Cli(args), out_file, root_ + "int.err", Env(root_ + "bin"));
  ASSERT_GT(pid, 0);
  const bool both_running = cli_test::WaitFor(
      [&] {
        // The second job's temporary file gets the _2 suffix, so both existing shows that two
        // encodes are running at once.
        return fs::exists(out_ + "_flmk_output.tmp") && fs::exists(out_ + "_flmk_output_2.tmp");
      },
      15000);
  kill(pid, SIGINT);
  // 130 is 128 plus SIGINT.
  EXPECT_EQ(cli_test::Wait(pid), 130);
  EXPECT_TRUE(both_running);
  EXPECT_EQ(cli_test::ReadAll(out_file),
            "Interrupted\t" + in_ + "one.wav\t\t0\tStopped by the user.\n" + "Interrupted\t" + in_ +
                "two.wav\t\t0\tStopped by the user.\n" + "Convert\t" + in_ + "three.wav\t\t0\n");
  // Checks that the output folder is empty and that, within two seconds, no process still has the
  // output folder on its command line.
  auto nothing_left = [&] {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(out_)) left.push_back(e.path().filename());
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_TRUE(cli_test::WaitFor([&] { return !cli_test::AnyProcessMentions(out_); }, 2000))
        << "an encoder outlived the batch";
  };
  nothing_left();

  // A second Ctrl+C leaves at once, still without any temporary file or encoder.
  pid = cli_test::Start(Cli(args), out_file, root_ + "int.err", Env(root_ + "bin"));
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(cli_test::WaitFor(
      [&] {
        return fs::exists(out_ + "_flmk_output.tmp") && fs::exists(out_ + "_flmk_output_2.tmp");
      },
      15000));
  kill(pid, SIGINT);
  // Two quick SIGINTs test that the second one ends the program at once; the cleanup is still
  // checked afterwards.
  kill(pid, SIGINT);
  EXPECT_EQ(cli_test::Wait(pid), 130);
  nothing_left();
}

TEST_F(CliWithFakeEncoder, CtrlZPausesTheEncodersAndFgContinuesThem) {
  // The encoders stay after their last line until the test lets them go, so both are still
  // there when Ctrl+Z comes, however long the second one took to start.
  const std::string hold = root_ + "hold";
  std::ofstream(hold) << "";
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last;chunk=line;hold_while=" + hold});
  std::vector<std::string> args = {"--format", "MP3", "-o",         out_,
                                   "--jobs",   "2",   In("z1.wav"), In("z2.wav")};
  const std::string out_file = root_ + "z.out";
  pid_t pid = cli_test::Start(Cli(args), out_file, root_ + "z.err", Env(root_ + "bin"));
  ASSERT_GT(pid, 0);
  // True only when exactly two processes mention the temporary output name and both are in the
  // given process state.
  auto encoders_in = [&](char state) {
    const auto states = cli_test::ProcessStates(out_ + "_flmk_output");
    return states.size() == 2 && std::count(states.begin(), states.end(), state) == 2;
  };
  // Waits until both encoders are up, so the stop signal reaches two encoders and not one.
  ASSERT_TRUE(cli_test::WaitFor(
      [&] { return cli_test::ProcessStates(out_ + "_flmk_output").size() == 2; }, 15000));
  kill(pid, SIGTSTP);
  // The program and both encoders stop; `fg` continues all three and the batch completes.
  EXPECT_TRUE(cli_test::WaitFor(
      [&] {
        // In /proc/<pid>/stat, the state letter follows the parenthesised command name, and T
        // means stopped, so this checks that the program stopped as well as its encoders.
        return encoders_in('T') &&
               cli_test::ReadAll("/proc/" + std::to_string(pid) + "/stat").find(") T ") !=
                   std::string::npos;
      },
      15000));
  kill(pid, SIGCONT);
  // After SIGCONT, the encoders must leave the stopped state before the hold file is removed and
  // they can finish.
  EXPECT_TRUE(cli_test::WaitFor([&] { return !encoders_in('T'); }, 15000));
  fs::remove(hold);
  EXPECT_EQ(cli_test::Wait(pid), 0) << cli_test::ReadAll(root_ + "z.err");
  EXPECT_TRUE(fs::exists(out_ + "z1.mp3"));
  EXPECT_TRUE(fs::exists(out_ + "z2.mp3"));
}

TEST_F(CliWithFakeEncoder, JsonKeepsNamesThatAreNotUtf8) {
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last"});
  // The name contains bytes that are not valid UTF-8, while the disk keeps them exactly.
  const std::string odd = In("caf\xe9 \xff.avi");
  auto r = Run({"--format", "MP3", "-o", out_, "--json", odd, In("plain.avi")});
  EXPECT_EQ(r.status, 0) << r.err;
  auto results = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(results.is_array()) << r.out << r.err;
  ASSERT_EQ(results.size(), 2u);
  // In the JSON, each invalid byte becomes the UTF-8 replacement character, so the output parses;
  // the output file on disk still has the raw bytes.
  EXPECT_EQ(results[0]["input"], in_ + "caf\xef\xbf\xbd \xef\xbf\xbd.avi");
  EXPECT_EQ(results[0]["status"], "Done");
  EXPECT_EQ(results[1]["status"], "Done");
  EXPECT_TRUE(fs::exists(out_ + "caf\xe9 \xff.mp3"));
  // The probe's and the dry run's reports too.
  for (const char* mode : {"--probe", "--dry-run"}) {
    std::vector<std::string> args = {mode, "--json", odd};
    // A dry run needs a format, so those arguments are added only for that mode.
    if (std::string(mode) == "--dry-run") args.insert(args.begin(), {"--format", "MP3"});
    r = Run(args);
    EXPECT_TRUE(nlohmann::json::parse(r.out, nullptr, false).is_array()) << mode << r.err;
  }
}

TEST_F(CliWithFakeEncoder, ProbeTakesOnlyRegularFilesByTheirFullPath) {
  // Any probe the encoder gets would succeed; a FIFO must never reach it (the real one would
  // wait for a writer forever), and a relative name reaches it joined to the working folder.
  Rules({"^-i " + in_ + "\tav10\t1", "^-i \tav2\t1"});
  // A FIFO named like a media file: it must be refused as "not a regular file" without being
  // probed.
  ASSERT_EQ(mkfifo((in_ + "pipe.avi").c_str(), 0644), 0);
  // A regular file whose name begins with "pipe:", which the encoder would otherwise read as a
  // protocol prefix; passing the full path keeps it treated as a file.
  In("pipe:0.avi");
  std::vector<std::string> argv = Cli({"--probe", "--json", "pipe.avi", "pipe:0.avi"});
  // The last argument makes in_ the working folder, so both bare names resolve there.
  auto r = cli_test::Run(argv, root_ + "run", Env(root_ + "bin"), in_);
  EXPECT_EQ(r.status, 1);
  auto probes = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(probes.is_array()) << r.out << r.err;
  ASSERT_EQ(probes.size(), 2u);
  EXPECT_EQ(probes[0]["ok"], false);
  EXPECT_EQ(probes[0]["reason"], "not a regular file");
  EXPECT_EQ(probes[1]["ok"], true);
  EXPECT_DOUBLE_EQ(probes[1]["duration"].get<double>(), 10);
}

TEST_F(CliWithFakeEncoder, UsageErrorsSettingsFilesAndAMissingEncoder) {
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last"});
  const std::string file = In("a.avi");
  std::ofstream(root_ + "no header.xml") << "<Config></Config>";
  std::string saved;
  {
    // A file as the window writes it.
    auto profiles = ProfileList_Create();
    app_settings settings;
    settings.SetLastOutputFolder(out_);
    settings_location where{root_ + "saved/", root_ + "saved/", root_ + "saved/"};
    saved = settings.Save(where, *profiles);
    ASSERT_FALSE(saved.empty());
  }
  // Has a valid header but cut-off XML, which should only warn that the file cannot be parsed.
  std::ofstream(root_ + "broken.xml")
      << "<!-- Flenmark: Configuration File -->\r\n<Config><Settings";
  struct usage_case {
    std::vector<std::string> args;
    int status;
    std::string err;  // a piece of standard error
  };
  // Status 2 marks usage errors. A missing settings file in an existing folder is fine, while a
  // missing folder, a folder given as the file, or a bad --start/--end pair is refused.
  const std::vector<usage_case> cases = {
      {{"--format", "MP3", "--start", "5", "--end", "5", file}, 2, "--end must come after --start"},
      {{"--format", "MP3", "--start", "1:00", "--end", "30", file}, 2, "is not after"},
      {{"--format", "MP3", "--end", "0", file}, 2, "--end must come after --start"},
      {{"--config", root_ + "missing.xml", "--list-formats"}, 0, ""},
      {{"--config", root_ + "no folder/missing.xml", "--list-formats"},
       2,
       "missing.xml\": no such folder \"" + root_ + "no folder\""},
      {{"--config", root_ + "in", "--list-formats"}, 2, "not a regular file"},
      {{"--config", root_ + "no header.xml", "--list-formats"},
       0,
       "warning: \"" + root_ + "no header.xml\" is not a Flenmark settings file"},
      {{"--config", root_ + "broken.xml", "--list-formats"},
       0,
       "warning: \"" + root_ + "broken.xml\" cannot be parsed"},
      {{"--config", root_ + "settings.xml", "--list-formats"}, 0, ""},
      {{"--config", saved, "--list-formats"}, 0, ""},
  };
  for (const auto& c : cases) {
    // Traces the first argument value and the second-to-last argument, which together tell the
    // cases apart.
    SCOPED_TRACE(c.args[1] + " " + c.args[c.args.size() - 2]);
    std::vector<std::string> argv = c.args;
    // Cases that name their own --config keep it; all others get the test's settings file.
    if (argv[0] != "--config") argv.insert(argv.begin(), {"--config", root_ + "settings.xml"});
    argv.insert(argv.begin(), FLENMARK_CLI);
    auto r = cli_test::Run(argv, root_ + "run", Env(root_ + "bin"));
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.err.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.err << "\n" << r.err.substr(0, 300);
    // A usage error must stop the program before it creates the output folder.
    if (c.status == 2) {
      EXPECT_FALSE(fs::exists(out_));
    }
  }

  // No encoder: where it was looked for and how to install it; the window's text is not used.
  auto r = cli_test::Run(Cli({"--format", "MP3", file}), root_ + "run", Env(root_ + "home"));
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("\"ffmpeg\" was not found"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("PATH (" + root_ + "home)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("apt install ffmpeg"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Crucial component"), std::string::npos) << r.err;
}

TEST_F(CliWithFakeEncoder, AnOutputFolderThatCannotBeMadeOrWrittenIsAPlainFailure) {
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last"});
  const std::string ro = root_ + "ro/";
  fs::create_directories(ro);
  // Mounting needs privileges; without them the test is skipped instead of failing.
  if (mount("tmpfs", ro.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a read-only tmpfs here";
  struct folder_case {
    std::string folder, reason;
  };
  // Two failures: a subfolder that cannot be created on the read-only mount, and the mount itself,
  // which exists but cannot be written to. Each has its own reason text.
  for (const folder_case& c : {folder_case{ro + "new/", "Output folder \"" + ro +
                                                            "new/\" cannot be created: Read-only "
                                                            "file system."},
                               folder_case{ro, "Cannot write to the output folder \"" + ro +
                                                   "\": Read-only file system."}}) {
    SCOPED_TRACE(c.folder);
    auto r = Run({"--format", "MP3", "-o", c.folder, "--json", In("a.avi"), In("b.avi")});
    EXPECT_EQ(r.status, 1);
    auto results = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(results.is_array()) << r.out << r.err;
    ASSERT_EQ(results.size(), 2u);
    // Every input reports the folder failure as its own reason, and standard error shows the same
    // text without any "Fn=" detail.
    for (const auto& row : results) {
      EXPECT_EQ(row["status"], "ERROR");
      EXPECT_EQ(row["reason"], c.reason);
    }
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Fn="), std::string::npos) << r.err;
  }
  // A lazy detach, so the mount goes away even if something still uses it.
  umount2(ro.c_str(), MNT_DETACH);
}

TEST_F(CliWithFakeEncoder, FolderArgumentsAddTheirMediaFilesInNaturalOrder) {
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last"});
  // Only t9.wav, t10.wav and CD2/a.wav count as media to add. The image, the hidden folder, the
  // program's own temporary-file name and the text file are left out, and leaving them out prints
  // no "Skipped" notice.
  for (const char* d : {"Album/CD2", "Album/.trash", "Empty"}) fs::create_directories(in_ + d);
  for (const char* f : {"Album/t10.wav", "Album/t9.wav", "Album/cover.jpg", "Album/CD2/a.wav",
                        "Album/.trash/old.wav", "Album/_flmk_output_2.tmp", "Empty/notes.txt"})
    In(f);
  const auto r = Run({"--format", "MP3", "-o", out_, "--jobs", "1", in_ + "Album"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Natural order puts t9 before t10, and the files of a folder come before those of its
  // subfolder.
  EXPECT_EQ(r.out, "Done\t" + in_ + "Album/t9.wav\t" + out_ + "t9.mp3\t1024\n" + "Done\t" + in_ +
                       "Album/t10.wav\t" + out_ + "t10.mp3\t1024\n" + "Done\t" + in_ +
                       "Album/CD2/a.wav\t" + out_ + "a.mp3\t1024\n");
  EXPECT_EQ(r.err.find("Skipped"), std::string::npos) << r.err;

  // A folder without media files is named and the run counts as failed; the others convert.
  fs::remove_all(out_);
  // One folder with no media and one that converts: the error names the empty folder, yet a.mp3 is
  // still made.
  const auto partly = Run({"--format", "MP3", "-o", out_, in_ + "Empty/", in_ + "Album/CD2"});
  EXPECT_EQ(partly.status, 1);
  EXPECT_NE(partly.err.find(in_ + "Empty/ (no media files in this folder)"), std::string::npos)
      << partly.err;
  EXPECT_TRUE(fs::exists(out_ + "a.mp3"));

  // Every input has its result in its place, a folder that gave no file too: in the JSON and in
  // the text results.
  fs::remove_all(out_);
  const std::string lone = In("lone.wav");
  // The empty folder is given twice, once without the trailing slash. Each time it yields its own
  // row in its own place, shown with the slash.
  const auto json = Run({"--format", "MP3", "-o", out_, "--json", "--jobs", "1", in_ + "Empty/",
                         lone, in_ + "Album/CD2", in_ + "Empty"});
  EXPECT_EQ(json.status, 1);
  auto rows = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_TRUE(rows.is_array()) << json.out << json.err;
  std::vector<std::string> seen;
  for (const auto& row : rows)
    seen.push_back(row["input"].get<std::string>() + " " + row["status"].get<std::string>() + " " +
                   row["reason"].get<std::string>());
  const std::vector<std::string> expected = {in_ + "Empty/ ERROR no media files in this folder",
                                             lone + " Done ", in_ + "Album/CD2/a.wav Done ",
                                             in_ + "Empty/ ERROR no media files in this folder"};
  EXPECT_EQ(seen, expected) << json.out;
  fs::remove_all(out_);
  // The text results also keep the empty folder's row in front of the file that follows it.
  const auto text = Run({"--format", "MP3", "-o", out_, "--jobs", "1", in_ + "Empty", lone});
  EXPECT_EQ(text.out, "ERROR\t" + in_ + "Empty/\t\t0\tno media files in this folder\n" + "Done\t" +
                          lone + "\t" + out_ + "lone.mp3\t1024\n")
      << text.err;
}

// An encoder of the 4.x series, which has no AV1 encoder: the AV1 formats are listed with the
// reason and refused with it (exit status 3, nothing converted); every other format converts.
TEST_F(CliWithFakeEncoder, FormatsWhoseEncoderIsMissingAreRefusedWithTheReason) {
  // The 4.x encoder's answers (tests/fixtures/encoder/fake/ffmpeg4.rules) and a probe.
  const auto fixture = [](const std::string& name) {
    std::ifstream in(std::string(FLENMARK_FIXTURES_DIR) + "/encoder/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  Script("encoders", fixture("fake/encoders_4x.txt"));
  Script("help", fixture("fake/help_long_51.txt"));
  // These rules answer the encoder-list and long-help queries from the fixtures; every probe gets
  // 2 seconds and every encode succeeds.
  Rules({"=-hide_banner -encoders\tencoders\t0", "=-hide_banner -h long\thelp\t0", "^-i \tav2\t1",
         "^-y\tok\t0\toutput=last"});
  const std::string file = In("a.avi");
  const std::vector<std::string> env = Env(root_ + "bin");
  const std::string reason = "this computer's ffmpeg has no AV1 encoder";
  auto r = cli_test::Run(Cli({"--list-formats", "--json"}), root_ + "run", env);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto list = nlohmann::json::parse(r.out);
  int refused = 0;
  for (const auto& f : list) {
    // A format counts as AV1 when its description starts with "AV1 video"; exactly those must
    // carry the reason, and all others must have an empty one.
    const bool av1 = std::string(f["description"]).starts_with("AV1 video");
    EXPECT_EQ(f["unavailable"], av1 ? reason : "") << f["name"];
    refused += av1;
  }
  // The fixture leaves exactly four AV1 formats unavailable.
  EXPECT_EQ(refused, 4);
  r = cli_test::Run(Cli({"--list-formats"}), root_ + "run", env);
  // The plain listing shows the reason in parentheses after the format's description.
  EXPECT_NE(r.out.find("<AV1 video, Opus audio>   (" + reason + ")\n"), std::string::npos) << r.out;

  for (const auto& f : list) {
    // Each format is chosen by its numeric id, so two formats that share a name cannot be mixed
    // up.
    const std::string id = "id:" + std::to_string(f["id"].get<int>());
    SCOPED_TRACE(id + " " + std::string(f["name"]));
    const bool av1 = !std::string(f["unavailable"]).empty();
    r = cli_test::Run(Cli({"--format", id, "-o", out_, "--json", file}), root_ + "run", env);
    // A refused format exits with status 3, prints the reason on standard error and writes no
    // results.
    if (av1) {
      EXPECT_EQ(r.status, 3);
      EXPECT_NE(r.err.find("cannot be used: " + reason), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const auto results = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(results.is_array()) << r.out;
    EXPECT_EQ(results[0]["status"], "Done") << r.out;
  }
}

#endif

// The window's kept list is the window's: flenmark-cli neither adds its files nor writes it.
TEST_F(CliWithFakeEncoder, TheWindowsKeptListIsNeitherReadNorWritten) {
  // Sets up a list file in the window's format that names another input, then checks that a run
  // neither adds that file nor changes or recreates the list.
  Rules({"^-i \tav10\t1", "^-y\tok\t0\toutput=last"});
  const std::string kept = root_ + "list.txt";
  const std::string text = std::string("Flenmark: list of files, version 1\ncolumns\tpath\n") +
                           In("from the window.wav") + "\nend\t1\n";
  std::ofstream(kept, std::ios::binary) << text;
  const std::string mine = In("mine.wav");
  const auto r = Run({"--format", "MP3", "-o", out_, mine});
  EXPECT_EQ(r.status, 0) << r.err;
  // Only the file given on the command line is converted; the listed file is ignored.
  EXPECT_EQ(r.out, "Done\t" + mine + "\t" + out_ + "mine.mp3\t1024\n");
  // The list file must still match, byte for byte, what was written.
  EXPECT_EQ(cli_test::ReadAll(kept), text);
  fs::remove(kept);
  EXPECT_EQ(Run({"--format", "MP3", "-o", out_, mine}).status, 0);
  // After the list is deleted, a second run must not recreate it.
  EXPECT_FALSE(fs::exists(kept));
}
