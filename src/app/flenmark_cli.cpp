// flenmark-cli: the conversion workflow without a window. It reads the settings file (never
// writes it), adds the files as the window would, applies the adjustments and runs the batch.
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/caps_cache.h"
#include "app/cli_view.h"
#include "config/config_xml.h"
#include "config/kest_config.h"
#include "encoder/ffmpeg_job.h"
#include "encoder/ffmpeg_tools.h"
#include "foundation/os_utils.h"
#include "foundation/platform/os_platform.h"
#include "foundation/string_utils.h"
#include "profiles/output_profile_list.h"
#include "profiles/profile_chooser.h"
#include "profiles/profile_persistence.h"
#include "workflow/app_settings.h"
#include "workflow/batch_driver.h"
#include "workflow/input_folders.h"
#include "workflow/output_files.h"

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;
constexpr int exit_no_encoder = 3;
constexpr int exit_interrupted = 130;
constexpr int kMaxJobs = 64;

// Nothing is ever opened, played or powered off from the command line.
class quiet_os_services final : public os_services {
 public:
  bool OpenDocument(const std::string&) override { return false; }
  bool RunProgram(const std::string&, const std::vector<std::string>&,
                  const std::string&) override {
    return false;
  }
  bool ShowFolder(const std::string&) override { return false; }
  bool ShowItem(const std::string&) override { return false; }
  bool MoveToTrash(const std::string&) override { return false; }
  bool PowerOff() override { return false; }
};

// Ctrl+Z: the wait loop pauses the encoders, then stops the program; `fg` continues both.
std::atomic<bool> cli_suspend{false};

void OnSuspend(int) {
  cli_suspend.store(true);
}

void OnSignal(int sig) {
  // Ctrl+C, SIGTERM and SIGHUP are the Stop command: the running file ends as Interrupted and
  // the results follow. A second one leaves at once, without the temporary file.
  int none = 0;
  cli_first_signal.compare_exchange_strong(none, sig);
  if (cli_interrupts.fetch_add(1) == 0) return;
  // Every running job's temporary file: the names follow one another, each ended by a NUL,
  // and an empty name ends the list.
  for (const char* temp = Cli_CurrentTemps(); temp[0]; temp += std::strlen(temp) + 1) unlink(temp);
  _exit(128 + cli_first_signal.load());
}

// The exit status of a batch that a signal stopped: 128 + the signal (130 for Ctrl+C).
int InterruptedStatus() {
  const int sig = cli_first_signal.load();
  return sig > 0 ? 128 + sig : exit_interrupted;
}

// JSON text that never throws: bytes that are not UTF-8 (file names may hold any) are replaced.
std::string JsonText(const nlohmann::json& j) {
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// An explicit settings file: the usage problem when it is missing or unreadable (empty when
// it can be read); `warning` tells when its text cannot be parsed.
std::string ConfigFileProblem(const std::string& file, std::string& warning) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status st = fs::status(file, ec);
  if (!fs::exists(st)) {
    // A settings file that does not exist yet is a fresh one: the defaults, as the window's
    // first start has them. A missing folder is a mistyped path, not a fresh file.
    const fs::path folder = fs::path(file).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec))
      return "--config \"" + file + "\": no such folder \"" + folder.string() + "\"";
    return {};
  }
  if (!fs::is_regular_file(st)) return "--config \"" + file + "\": not a regular file";
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return "--config \"" + file + "\": cannot be read: " + Errno_Text(errno);
  std::string text;
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (failed) return "--config \"" + file + "\": cannot be read: " + Errno_Text(err);
  if (!config_list::StripHeader(text, settings_header, true)) {
    warning = "\"" + file + "\" is not a Flenmark settings file (its first line is not \"" +
              std::string(settings_header) + "\"); the default settings are used";
    return {};
  }
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return {};  // no settings yet
  config_node scratch("Config");
  config_xml_importer importer;
  importer.Import(text, scratch);
  if (importer.failed)
    warning = "\"" + file + "\" cannot be parsed (" + importer.error_message +
              "); only the settings before that point are used";
  return {};
}

// Result text on one line: tabs and line breaks of a reason would break the columns.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return s;
}

void InstallSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  struct sigaction tstp {};
  tstp.sa_handler = OnSuspend;
  sigemptyset(&tstp.sa_mask);
  sigaction(SIGTSTP, &tstp, nullptr);
}

// Ctrl+Z came: every encoder is paused (the times stand still), the program stops itself as a
// terminal stop would, and once continued (`fg`) it continues the encoders.
void SuspendIfAsked(batch_driver& driver, cli_view& view) {
  if (!cli_suspend.exchange(false)) return;
  const bool was_paused = driver.Paused();
  driver.SetPaused(true);
  view.EndProgressLine();
  struct sigaction dfl {
  }, ours{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t tstp, old;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &tstp, &old);
  raise(SIGTSTP);  // returns once continued
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  if (!was_paused) driver.SetPaused(false);
}

// Runs the driver until adding and converting are over. The stop signals wait while the
// driver works, so that the temporary files the second Ctrl+C removes are always all known to
// it: a file claimed in a round is published before a signal can be handled.
void RunDriver(batch_driver& driver, cli_view& view) {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  for (;;) {
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &stops, &old);
    view.Tick();
    driver.Pump();
    view.PublishTemps();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // Messages (files that could not be opened, the batch's results) come after the round.
    driver.ShowNews();
    if (!driver.Busy()) return;
    SuspendIfAsked(driver, view);
    driver.WaitForEvent(50);
  }
}

std::string CategoryCaption(const profile_list& list, int category) {
  return ProfileList_CategoryCaption(list, category);
}

// FORMAT: an index of --list-formats, "id:N", or a name or display name (any letter case).
int FindFormat(const profile_list& list, const std::string& text) {
  const int count = ProfileList_Count(list);
  int index = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
  if (ec == std::errc() && p == text.data() + text.size())
    return index >= 0 && index < count ? index : -1;
  if (Str_LowerAscii(text.substr(0, 3)) == "id:") {
    std::string n = Str_Trim(text.substr(3));
    int id = 0;
    auto [q, ec2] = std::from_chars(n.data(), n.data() + n.size(), id);
    if (ec2 != std::errc() || q != n.data() + n.size()) return -1;
    return ProfileList_Find(list, id, "", false);
  }
  const std::string wanted = Str_LowerAscii(Str_Trim(text));
  for (int i = 0; i < count; ++i) {
    const profile_item& item = *ProfileList_Get(list, i);
    if (Str_LowerAscii(std::string(item.data.preset.name)) == wanted ||
        Str_LowerAscii(Str_Trim(Profile_DisplayName(item, true))) == wanted ||
        Str_LowerAscii(Str_Trim(Profile_DisplayName(item, false))) == wanted)
      return i;
  }
  return -1;
}

int ListFormats(const profile_list& list, bool json) {
  nlohmann::json out = nlohmann::json::array();
  for (int i = 0; i < ProfileList_Count(list); ++i) {
    const profile_item& item = *ProfileList_Get(list, i);
    const auto& p = item.data.preset;
    std::string category = CategoryCaption(list, p.category);
    if (json) {
      out.push_back({{"index", i},
                     {"id", p.id},
                     {"category", category},
                     {"name", std::string(p.name)},
                     {"description", std::string(p.description)},
                     {"extension", std::string(p.extension)},
                     {"custom", item.data.is_builtin == 0},
                     {"unavailable", Profile_UnavailableReason(item)}});
    } else {
      const std::string unavailable = Profile_UnavailableReason(item);
      std::cout << i << '\t' << p.id << '\t' << category << '\t' << Profile_DisplayName(item, true)
                << (unavailable.empty() ? "" : "   (" + unavailable + ")") << '\n';
    }
  }
  if (json) std::cout << JsonText(out) << '\n';
  return exit_ok;
}

int Probe(const std::vector<std::string>& files, bool json) {
  nlohmann::json out = nlohmann::json::array();
  bool all_ok = true;
  for (const auto& path : files) {
    media_info info{};
    std::string reason;
    // The rules of adding a file, so that a file said to be fine here is one Convert takes: the
    // file itself, and only a regular file (a FIFO would never end).
    const bool ok = FileItem_ProbeMedia(Path_Absolute(path), info, &reason) == 0;
    if (ok) reason.clear();
    all_ok = all_ok && ok;
    const auto& v = info.video;
    const auto& a = info.audio;
    if (json) {
      out.push_back({{"path", path},
                     {"ok", ok},
                     {"reason", reason},
                     {"duration", v.duration},
                     {"bitrate_kbps", info.bitrate_kbps},
                     {"video",
                      {{"present", v.present},
                       {"supported", v.supported},
                       {"codec", std::string(v.codec)},
                       {"width", v.width},
                       {"height", v.height},
                       {"fps", v.fps},
                       {"aspect", v.aspect},
                       {"bitrate_kbps", v.bitrate_kbps}}},
                     {"audio",
                      {{"present", a.present},
                       {"supported", a.supported},
                       {"codec", std::string(a.codec)},
                       {"sample_rate", a.sample_rate},
                       {"channels", static_cast<int>(a.channels)},
                       {"bitrate_kbps", a.bitrate_kbps}}}});
      continue;
    }
    std::cout << path << '\n';
    if (!ok) {
      std::cout << "  cannot be converted: " << OneLine(reason) << '\n';
      continue;
    }
    std::cout << "  duration " << Time_ToText(v.duration, 2) << ", " << info.bitrate_kbps
              << " kb/s\n";
    if (v.present)
      std::cout << "  video " << v.codec << (v.supported ? "" : " (not supported)") << ", "
                << v.width << "x" << v.height << ", " << Float_ToStr(v.fps, 2) << " fps\n";
    else
      std::cout << "  no video\n";
    if (a.present)
      std::cout << "  audio " << a.codec << (a.supported ? "" : " (not supported)") << ", "
                << Ffmpeg_AudioFormatText(a.sample_rate, a.channels) << '\n';
    else
      std::cout << "  no audio\n";
  }
  if (json) std::cout << JsonText(out) << '\n';
  return all_ok ? exit_ok : exit_failed;
}

// The results: one per input given, in the order given. A file that was added is reported
// by its row once its conversion has ended; an input that was refused (not a media file, a
// probe that failed, no stream) is reported with its reason, in its place among the rows.
class result_printer {
 public:
  // `folders`: the folders given (or met) that gave no file, each in its place among the paths
  // the folders were expanded to; reported as refused inputs.
  result_printer(batch_driver& driver, bool json, bool merge,
                 const std::vector<folder_problem>& folders)
      : driver_(driver), json_(json), merge_(merge), folders_(folders) {}

  // Text output: row `row` and every refused input before it, each once, flushed at once so
  // that a pipe or a log follows the batch.
  void PrintRow(int row) {
    const file_list& list = driver_.Files();
    if (json_ || row < 0 || row >= list.Count()) return;
    if (printed_.size() < static_cast<std::size_t>(list.Count()))
      printed_.resize(static_cast<std::size_t>(list.Count()), false);
    if (printed_[static_cast<std::size_t>(row)]) return;
    PrintRefusedBefore(IndexOfRow(row));
    printed_[static_cast<std::size_t>(row)] = true;
    const file_item& f = list.Item(row);
    PrintLine(FileStatus_Text(f.status), f.input_path, OutputOf(row), SizeOf(row), f.reason);
  }

  // Everything not printed yet; with --json the whole array. True when every input given was
  // added and converted.
  bool Finish() {
    const file_list& list = driver_.Files();
    bool all_done = driver_.Refused().empty() && folders_.empty();
    nlohmann::json out = nlohmann::json::array();
    std::size_t next_refused = 0, next_folder = 0;
    const auto& refused = driver_.Refused();
    auto json_refused_before = [&](std::size_t index) {
      for (;;) {
        // A folder comes before the paths found after it.
        if (next_folder < folders_.size() && folders_[next_folder].place <= index &&
            (next_refused >= refused.size() ||
             folders_[next_folder].place <= refused[next_refused].index)) {
          const folder_problem& f = folders_[next_folder++];
          out.push_back(Json(FileStatus_Text(status_error), f.folder + "/", "", 0, f.reason));
        } else if (next_refused < refused.size() && refused[next_refused].index < index) {
          out.push_back(Json(FileStatus_Text(status_error), refused[next_refused].path, "", 0,
                             refused[next_refused].reason));
          ++next_refused;
        } else {
          return;
        }
      }
    };
    for (int i = 0; i < list.Count(); ++i) {
      const file_item& f = list.Item(i);
      all_done = all_done && f.status == status_done;
      if (json_) {
        json_refused_before(IndexOfRow(i));
        out.push_back(
            Json(FileStatus_Text(f.status), f.input_path, OutputOf(i), SizeOf(i), f.reason));
      } else {
        PrintRow(i);
      }
    }
    if (json_)
      json_refused_before(static_cast<std::size_t>(-1));
    else
      PrintRefusedBefore(static_cast<std::size_t>(-1));
    // Files a Ctrl+C stopped before they were opened: not converted, like rows not started.
    for (const std::string& path : driver_.Unopened()) {
      all_done = false;
      if (json_)
        out.push_back(Json(FileStatus_Text(status_convert), path, "", 0, ""));
      else
        PrintLine(FileStatus_Text(status_convert), path, "", 0, "");
    }
    if (json_) std::cout << JsonText(out) << '\n';
    std::cout.flush();
    return all_done;
  }

 private:
  // The position among the inputs given of row `row`. Inputs are handled in the order given,
  // each added as the next row or refused, so the rows are the inputs not refused, in order.
  std::size_t IndexOfRow(int row) {
    const auto& refused = driver_.Refused();
    while (row_index_.size() < static_cast<std::size_t>(driver_.Files().Count())) {
      while (refused_seen_ < refused.size() && refused[refused_seen_].index <= next_index_) {
        if (refused[refused_seen_].index == next_index_) ++next_index_;
        ++refused_seen_;
      }
      row_index_.push_back(next_index_++);
    }
    const auto r = static_cast<std::size_t>(row);
    return r < row_index_.size() ? row_index_[r] : static_cast<std::size_t>(-1);
  }
  // The rows of a merge keep the merged output's name whatever became of it.
  std::string OutputOf(int row) const { return driver_.Files().Item(row).output_path; }
  std::int64_t SizeOf(int row) {
    const file_item& f = driver_.Files().Item(row);
    if (f.status != status_done) return 0;
    return merge_ ? driver_.MergeItem().output_size : f.output_size;
  }
  void PrintRefusedBefore(std::size_t index) {
    const auto& refused = driver_.Refused();
    for (;;) {
      if (folders_printed_ < folders_.size() && folders_[folders_printed_].place <= index &&
          (refused_printed_ >= refused.size() ||
           folders_[folders_printed_].place <= refused[refused_printed_].index)) {
        const folder_problem& f = folders_[folders_printed_++];
        PrintLine(FileStatus_Text(status_error), f.folder + "/", "", 0, f.reason);
      } else if (refused_printed_ < refused.size() && refused[refused_printed_].index < index) {
        const refused_input& r = refused[refused_printed_++];
        PrintLine(FileStatus_Text(status_error), r.path, "", 0, r.reason);
      } else {
        return;
      }
    }
  }
  static void PrintLine(std::string_view status, const std::string& input,
                        const std::string& output, std::int64_t size, const std::string& reason) {
    std::cout << status << '\t' << input << '\t' << output << '\t' << size;
    if (!reason.empty()) std::cout << '\t' << OneLine(reason);
    std::cout << std::endl;
  }
  static nlohmann::json Json(std::string_view status, const std::string& input,
                             const std::string& output, std::int64_t size,
                             const std::string& reason) {
    return {{"input", input},
            {"status", std::string(status)},
            {"output", output},
            {"output_size", size},
            {"reason", reason}};
  }

  batch_driver& driver_;
  bool json_;
  bool merge_;
  std::vector<std::size_t> row_index_;  // the position among the inputs given of each row
  std::size_t refused_seen_ = 0;        // refused inputs passed while numbering rows
  std::size_t next_index_ = 0;          // the input the next row can be
  std::vector<bool> printed_;           // text output: rows printed
  std::size_t refused_printed_ = 0;     // text output: refused inputs printed
  const std::vector<folder_problem>& folders_;
  std::size_t folders_printed_ = 0;  // text output: folders printed
};

}  // namespace

int main(int argc, char** argv) {
  Param_Init(argc, argv);
  CLI::App app{"Flenmark: batch converter for video and audio files (command-line front end)",
               "flenmark-cli"};
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.set_version_flag("--version", "flenmark-cli " FLENMARK_VERSION, "Print the version and exit");
  bool list_formats = false, probe = false, merge = false, deinterlace = false;
  bool dry_run = false, json = false, quiet = false, no_grouping = false;
  std::string format, out_dir, start_text, end_text, config_file;
  std::optional<int> volume;
  std::optional<int> jobs;
  std::vector<std::string> files;
  app.add_flag("--list-formats", list_formats, "List the output formats and exit");
  app.add_flag("--probe", probe, "Show what probing the files learns");
  app.add_option("--format", format, "Output format: an index of --list-formats, id:N, or a name");
  app.add_option("-o,--output", out_dir, "Output folder (default: the last one used)");
  app.add_flag("--merge", merge, "Merge all files into one output");
  app.add_option("--start", start_text, "Start point, e.g. 1.5 or 00:01:02.5");
  app.add_option("--end", end_text, "End point");
  app.add_option("--volume", volume, "Audio volume in percent (0..400, 100 unchanged)");
  app.add_flag("--deinterlace", deinterlace, "Deinterlace the video");
  app.add_option("--jobs", jobs,
                 "Files converted at once (default: every core for audio formats, 1 for video "
                 "formats, whose encoders use every core already)");
  app.add_flag("--no-grouping", no_grouping,
               "Give every file an encoder start of its own (short audio files are otherwise "
               "converted several per start)");
  app.add_flag("--dry-run", dry_run,
               "Print each job's output and encoder arguments; convert nothing");
  app.add_flag("--json", json, "Machine-readable output");
  app.add_flag("--quiet", quiet, "No progress line");
  app.add_option("--config", config_file, "Settings file to read instead of the default");
  app.add_option("files", files, "Input files");
  app.positionals_at_end(false);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    std::cerr << app.help();
    return exit_usage;
  }
  auto usage = [&](const std::string& why) {
    std::cerr << "flenmark-cli: " << why << "\n\n" << app.help();
    return exit_usage;
  };
  const int modes = int{list_formats} + int{probe} + int{!format.empty()};
  if (modes != 1) return usage("choose one of --list-formats, --probe and --format");
  if (!list_formats && files.empty()) return usage("no input files");
  if (volume && (*volume < 0 || *volume > 400)) return usage("--volume must be 0..400");
  if (jobs && (*jobs < 1 || *jobs > kMaxJobs))
    return usage("--jobs must be 1.." + std::to_string(kMaxJobs));
  std::optional<double> start_sec, end_sec;
  if (!start_text.empty()) {
    start_sec = Time_FromText(start_text, -1);
    if (*start_sec < 0) return usage("--start needs a time such as 1.5 or 00:01:02.5");
  }
  if (!end_text.empty()) {
    end_sec = Time_FromText(end_text, -1);
    if (*end_sec < 0) return usage("--end needs a time such as 1.5 or 00:01:02.5");
    if (*end_sec <= start_sec.value_or(0))
      return usage("--end must come after --start (" + end_text + " is not after " +
                   (start_sec ? start_text : std::string("0")) + ")");
  }
  if (!config_file.empty()) {
    std::string warning;
    const std::string problem = ConfigFileProblem(config_file, warning);
    if (!problem.empty()) return usage(problem);
    if (!warning.empty()) std::cerr << "flenmark-cli: warning: " << warning << '\n';
  }

  quiet_os_services no_desktop;
  OsServices_Set(&no_desktop);
  cli_msg_host messages;
  MsgDlg_SetHost(&messages);

  auto profiles = ProfileList_Create();
  app_settings settings;
  // The window owns the settings file: this program reads it and never moves or writes it.
  settings.read_only = true;
  if (!config_file.empty())
    settings.LoadFile(config_file, *profiles);
  else
    settings.Load(Settings_LocateProgram(), *profiles);
  settings.program_folder = Program_Folder();
  if (config_file.empty() && !settings.LoadProblem().empty())
    std::cerr << "flenmark-cli: warning: " << settings.LoadProblem() << '\n';

  if (list_formats) {
    // Formats whose encoder this ffmpeg lacks are listed with the reason.
    if (Ffmpeg_ExeExists()) CapsCache_Install();
    return ListFormats(*profiles, json);
  }

  if (!Ffmpeg_ExeExists()) {
    const char* path_var = std::getenv("PATH");
    std::cerr << "flenmark-cli: the encoder \"ffmpeg\" was not found. Looked for "
              << Program_Folder() << "ffmpeg and for ffmpeg in every folder of PATH ("
              << (path_var ? path_var : "") << ").\n"
              << "Install it, for example with: sudo apt install ffmpeg\n";
    return exit_no_encoder;
  }
  if (probe) return Probe(files, json);
  CapsCache_Install();

  const int profile_index = FindFormat(*profiles, format);
  if (profile_index < 0) return usage("unknown format \"" + format + "\" (see --list-formats)");
  if (const std::string why = Profile_UnavailableReason(*ProfileList_Get(*profiles, profile_index));
      !why.empty()) {
    std::cerr << "flenmark-cli: the format \"" << format << "\" cannot be used: " << why << '\n';
    return exit_no_encoder;
  }
  if (!out_dir.empty()) {
    if (out_dir[0] != '/') {
      char cwd[4096];
      if (getcwd(cwd, sizeof cwd)) out_dir = std::string(cwd) + "/" + out_dir;
    }
    if (out_dir.back() != '/') out_dir += '/';
    settings.SetLastOutputFolder(out_dir);
  }

  // Temporary files that a killed run left (their lock is free) go; those of running
  // conversions stay.
  {
    std::vector<std::string> folders = settings.WrittenFolders();
    if (!out_dir.empty()) folders.push_back(out_dir);
    for (const auto& folder : folders) Output_RemoveOrphanTemps(folder);
  }
  InstallSignals();
  const bool show_progress = !quiet && !json && isatty(2);
  cli_view view(show_progress, out_dir, merge);
  batch_driver driver(*profiles, settings, view);
  view.SetDriver(&driver);
  view.SetProfileIndex(profile_index);
  driver.SetSelectedProfile(profile_index);
  // Audio encoders use one core each; video encoders use every core already. --jobs 1 is one
  // file after another, probing included.
  const bool video_format = ProfileList_Get(*profiles, profile_index)->data.has_video;
  driver.SetConvertJobs(jobs ? *jobs : (video_format ? 1 : Workflow_DefaultJobs(kMaxJobs)));
  if (jobs) driver.SetProbeJobs(std::min(*jobs, 8));
  driver.SetGroupShortFiles(!no_grouping);
  // No window waits here: the probes keep the program's own priority.
  driver.SetProbeNice(0);
  driver.SetProbeFirstAlone(false);

  // A folder stands for the media files inside it and its subfolders.
  std::vector<std::string> folder_problems;
  std::vector<folder_problem> folders_refused;
  const std::vector<std::string> inputs = Paths_ExpandFolders(
      files, [] { return cli_interrupts.load() == 0; }, &folder_problems, &folders_refused);
  for (const auto& problem : folder_problems) std::cerr << "flenmark-cli: " << problem << '\n';
  std::vector<std::string> paths;
  for (const auto& f : inputs) {
    if (File_IsExcludedExtension(Shortcut_Resolve(f)))
      std::cerr << "Skipped (not a media file type): " << f << '\n';
    paths.push_back(f);
  }
  file_list& list = driver.Files();
  auto adjust = [&](file_item& item) {
    if (start_sec) item.SetStart(*start_sec);
    if (end_sec) item.SetEnd(*end_sec);
    if (volume) item.SetVolume(*volume);
    if (deinterlace) item.deinterlace = true;
  };
  auto run = [&] { RunDriver(driver, view); };

  // An output folder that cannot be made is every file's failure, with the system's reason.
  auto make_folder = [&]() -> std::string {
    const std::string folder = settings.LastOutputFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (std::filesystem::is_directory(folder)) return {};
    return "Output folder \"" + folder +
           "\" cannot be created: " + (ec ? ec.message() : std::string("not a folder")) + ".";
  };
  // A merge is checked first: a refused one makes no folder.
  std::string folder_problem = dry_run || merge ? std::string() : make_folder();

  // One result per input given, in that order: printed (and flushed) as soon as the file ends,
  // so a pipe or a log follows the batch; with --json all of them as one array at the end.
  result_printer results(driver, json, merge, folders_refused);
  view.SetFileEndedHandler([&results](int row) { results.PrintRow(row); });

  driver.AddFiles(paths);
  if (!dry_run && !merge && folder_problem.empty()) {
    // Conversion starts with the first files probed: probing and converting overlap.
    driver.ConvertAsAdded(adjust);
    run();
  } else {
    run();  // every file is probed first
  }
  const bool all_opened = folder_problems.empty() && list.Count() == static_cast<int>(paths.size());
  if (list.Count() == 0 && cli_interrupts.load() == 0) {
    // Nothing to convert: every input is reported with why it was refused.
    if (!dry_run) results.Finish();
    return exit_failed;
  }

  if (dry_run || merge || !folder_problem.empty()) {
    if (cli_interrupts.load() > 0) return InterruptedStatus();
    if (merge) {
      if (!driver.MergePossible()) {
        std::cerr << "flenmark-cli: these files cannot be merged into one (merging needs at "
                     "least two files that all have video, or all have audio only)\n";
        return exit_failed;
      }
      driver.SetMergeChosen(true);
      adjust(driver.MergeItem());
      if (!dry_run) folder_problem = make_folder();
    } else {
      for (int i = 0; i < list.Count(); ++i) adjust(list.Item(i));
    }
    if (dry_run) {
      driver.SetMergeChosen(merge);
      std::vector<planned_job> plan = driver.PlanJobs();
      nlohmann::json out = nlohmann::json::array();
      bool all_planned = true;
      for (std::size_t k = 0; k < plan.size(); ++k) {
        const planned_job& job = plan[k];
        all_planned = all_planned && job.refused.empty();
        // The files of a group share one command: their outputs, then the command once.
        const bool group_goes_on =
            job.group > 0 && k + 1 < plan.size() && plan[k + 1].group == job.group;
        if (json && !job.refused.empty())
          out.push_back(
              {{"input", job.input}, {"output", ""}, {"args", ""}, {"reason", job.refused}});
        else if (json && job.group > 0)
          out.push_back({{"input", job.input},
                         {"output", job.output},
                         {"args", job.args},
                         {"group", job.group}});
        else if (json)
          out.push_back({{"input", job.input}, {"output", job.output}, {"args", job.args}});
        else if (!job.refused.empty())
          std::cout << job.input << '\n' << "  cannot be converted: " << job.refused << '\n';
        else if (group_goes_on)
          std::cout << job.output << '\n';
        else
          std::cout << job.output << '\n' << "  " << job.args << '\n';
      }
      // The folders that gave no file are inputs too.
      for (const auto& f : folders_refused) {
        if (json)
          out.push_back(
              {{"input", f.folder + "/"}, {"output", ""}, {"args", ""}, {"reason", f.reason}});
        else
          std::cout << f.folder << "/\n"
                    << "  cannot be converted: " << f.reason << '\n';
      }
      if (json) std::cout << JsonText(out) << '\n';
      return all_opened && all_planned ? exit_ok : exit_failed;
    }
    if (!folder_problem.empty()) {
      std::cerr << "flenmark-cli: " << folder_problem << '\n';
      for (int i = 0; i < list.Count(); ++i) {
        list.Item(i).status = status_error;
        list.Item(i).reason = folder_problem;
      }
    } else {
      driver.ConvertAsAdded(nullptr);
      run();
    }
  }
  if (list.Count() == 0) return InterruptedStatus();
  view.EndProgressLine();

  const bool all_done = results.Finish() && all_opened;
  if (cli_interrupts.load() > 0 || driver.BatchState() == batch_interrupted)
    return InterruptedStatus();
  return all_done ? exit_ok : exit_failed;
}
