// Where the encoder lives and how it is run: one child process per call, its console text
// handed over in reads of at most 2048 bytes while it runs.

#include "encoder/ffmpeg_tools.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "foundation/os_utils.h"
#include "foundation/platform/process.h"

namespace {

constexpr std::size_t kChunkSize = 2048;
constexpr int kWaitMs = 20;  // longest wait without an idle call: the window stays responsive

// Each thread has its own: a window's handler must never run on a worker's encoder, and
// runs on different threads never share anything of one run.
ffmpeg_idle_handler& DefaultIdle() {
  thread_local ffmpeg_idle_handler idle;
  return idle;
}

ffmpeg_started_handler& StartedHandler() {
  thread_local ffmpeg_started_handler started;
  return started;
}

// Tells the started handler that the encoder is gone, on every way out of a run.
struct started_scope {
  const ffmpeg_started_handler& started;
  ~started_scope() {
    if (started) started(0);
  }
};

bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec) &&
         !std::filesystem::is_directory(path, ec);
}

bool AppendChunk(std::string_view chunk, void* data) {
  static_cast<std::string*>(data)->append(chunk);
  return true;
}

}  // namespace

std::string Ffmpeg_DefaultPath() {
  std::string folder = Program_Folder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::string local = folder + "ffmpeg";
  if (IsFile(local)) return local;
  std::string on_path = Process_FindOnPath("ffmpeg");
  return on_path.empty() ? local : on_path;
}

std::string encoder_path = Ffmpeg_DefaultPath();

bool Ffmpeg_ExeExists() {
  return IsFile(encoder_path);
}

std::string Ffmpeg_InstallCommand(const std::function<std::string(const std::string&)>& find) {
  static const struct {
    const char* program;
    const char* command;
  } kManagers[] = {
      {"apt-get", "sudo apt install ffmpeg"},   {"dnf", "sudo dnf install ffmpeg"},
      {"zypper", "sudo zypper install ffmpeg"}, {"pacman", "sudo pacman -S ffmpeg"},
      {"apk", "sudo apk add ffmpeg"},           {"emerge", "sudo emerge media-video/ffmpeg"},
  };
  for (const auto& m : kManagers) {
    const std::string at = find ? find(m.program) : Process_FindOnPath(m.program);
    if (!at.empty()) return m.command;
  }
  return {};
}

std::string Ffmpeg_MissingText(const std::string& install_command) {
  std::string folder = Program_Folder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::string text =
      "The encoder \"ffmpeg\" was not found, and Flenmark cannot convert without it. It was "
      "looked for as " +
      folder + "ffmpeg and in every folder of PATH.\r\n\r\n";
  if (install_command.empty())
    text += "Install the \"ffmpeg\" package with this system's package manager, ";
  else
    text += "Install it, for example with:\r\n    " + install_command + "\r\n";
  text += "then start Flenmark again.";
  return text;
}

void Ffmpeg_SetIdleHandler(ffmpeg_idle_handler idle) {
  DefaultIdle() = std::move(idle);
}

void Ffmpeg_SetStartedHandler(ffmpeg_started_handler started) {
  StartedHandler() = std::move(started);
}

bool Ffmpeg_Run(const std::string& exe, const std::string& args, ffmpeg_chunk_handler handler,
                void* data) {
  return Ffmpeg_Run(exe, args, handler, data, DefaultIdle());
}

namespace {

// How a run ended.
struct run_end {
  bool stopped = false;   // the handler or the idle handler stopped it
  bool silent = false;    // it printed nothing for longer than the silence bound
  bool signaled = false;  // a signal ended it
  int exit_status = -1;   // as child_process::ExitStatus
};

// The loop of Ffmpeg_Run; `silence_ms` > 0 ends a run that prints nothing for that long.
run_end RunChild(const std::string& exe, const std::string& args, ffmpeg_chunk_handler handler,
                 void* data, const ffmpeg_idle_handler& idle_arg, int silence_ms) {
  // A copy: the handler may install another one while it runs.
  const ffmpeg_idle_handler idle = idle_arg ? idle_arg : DefaultIdle();
  child_process proc;  // kills and reaps the encoder on every way out, exceptions included
  const ffmpeg_started_handler started = StartedHandler();
  proc.Start(exe, Cmd_SplitArgs(args));
  // Declared after proc, so it ends first: nobody signals the process group once the
  // encoder is being killed and reaped.
  started_scope tell_end{started};
  if (started) started(proc.Pid());

  run_end end;
  std::array<char, kChunkSize> buffer;
  using clock = std::chrono::steady_clock;
  auto last_idle = clock::now();
  auto last_output = last_idle;
  for (;;) {
    const auto waited = proc.Wait(kWaitMs);
    if (waited == child_process::wait_result::exited) break;
    if (waited == child_process::wait_result::output) {
      const std::size_t n = proc.Read(buffer.data(), buffer.size());
      if (n > 0) last_output = clock::now();
      if (n > 0 && !handler(std::string_view(buffer.data(), n), data)) {
        proc.Terminate();
        end.stopped = true;
        return end;
      }
    }
    const auto now = clock::now();
    if (idle) {
      if (waited == child_process::wait_result::timeout ||
          now - last_idle >= std::chrono::milliseconds(kWaitMs)) {
        last_idle = now;
        if (!idle()) {
          proc.Terminate();
          end.stopped = true;
          return end;
        }
      }
    }
    if (silence_ms > 0 && now - last_output >= std::chrono::milliseconds(silence_ms)) {
      proc.Terminate();
      end.silent = true;
      return end;
    }
  }
  // The encoder has ended: whatever it wrote last is still in the pipe.
  for (;;) {
    const std::size_t n = proc.Read(buffer.data(), buffer.size());
    if (n == 0) break;
    if (!handler(std::string_view(buffer.data(), n), data)) {
      end.stopped = true;
      return end;
    }
  }
  end.exit_status = proc.ExitStatus();
  end.signaled = proc.Signaled();
  return end;
}

}  // namespace

bool Ffmpeg_Run(const std::string& exe, const std::string& args, ffmpeg_chunk_handler handler,
                void* data, const ffmpeg_idle_handler& idle_arg) {
  const run_end end = RunChild(exe, args, handler, data, idle_arg, 0);
  return !end.stopped && end.exit_status == 0;
}

std::string Ffmpeg_QuotePath(std::string_view path) {
  return Cmd_Quote(path);
}

bool Ffmpeg_Probe(const std::string& path, media_info& info) {
  return Ffmpeg_Probe(path, info, nullptr);
}

bool Ffmpeg_Probe(const std::string& path, media_info& info, std::string* error) {
  return Ffmpeg_Probe(path, info, error, ffmpeg_idle_handler{});
}

namespace {

// What a probe gives for the console text of one file.
bool ReadProbeText(std::string_view text, media_info& info, std::string* error) {
  if (Ffmpeg_ParseProbe(text, info)) return true;
  if (error) {
    *error = Ffmpeg_LastErrorLine(text);
    if (error->empty()) *error = "No duration in the encoder's description of the file";
  }
  return false;
}

}  // namespace

bool Ffmpeg_Probe(const std::string& path, media_info& info, std::string* error,
                  const ffmpeg_idle_handler& idle) {
  info = media_info{};
  if (error) error->clear();
  std::string text;
  try {
    Ffmpeg_Run(encoder_path, "-i " + Ffmpeg_QuotePath(path), AppendChunk, &text, idle);
  } catch (const std::system_error& e) {
    if (error) *error = e.what();
    throw;
  }
  return ReadProbeText(text, info, error);
}

namespace {

constexpr std::string_view kNoOutputLine = "At least one output file must be specified";

bool IsLineStart(std::string_view text, std::size_t at) {
  return at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r';
}

// Length of the header "Input #k, FORMAT, from 'NAME':" plus its line end when one starts at
// `at`; 0 when none does. Format names hold no space, quote or line end.
std::size_t HeaderLength(std::string_view text, std::size_t at, std::string_view prefix,
                         std::string_view name) {
  if (!IsLineStart(text, at) || text.substr(at, prefix.size()) != prefix) return 0;
  std::size_t p = at + prefix.size();
  const std::size_t fmt_start = p;
  constexpr std::string_view from = ", from '";
  while (p < text.size() && text.substr(p, from.size()) != from) {
    const char c = text[p];
    if (c == ' ' || c == '\'' || c == '\n' || c == '\r') return 0;
    ++p;
  }
  if (p == fmt_start || p >= text.size()) return 0;
  p += from.size();
  if (text.substr(p, name.size()) != name) return 0;
  p += name.size();
  if (text.substr(p, 2) != "':") return 0;
  p += 2;
  if (p == text.size()) return p - at;
  if (text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n') return p + 2 - at;
  if (text[p] == '\n' || text[p] == '\r') return p + 1 - at;
  return 0;
}

// Where the indented lines after a header end (the start of the next unindented line).
std::size_t DescriptionEnd(std::string_view text, std::size_t p) {
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) {
    const std::size_t eol = text.find_first_of("\r\n", p);
    if (eol == std::string_view::npos) return text.size();
    p = eol + 1;
    if (text[eol] == '\r' && p < text.size() && text[p] == '\n') ++p;
  }
  return p;
}

// True when an unindented line of `text` starts with `line`.
bool HasLine(std::string_view text, std::string_view line) {
  for (std::size_t at = text.find(line); at != std::string_view::npos; at = text.find(line, at + 1))
    if (IsLineStart(text, at)) return true;
  return false;
}

}  // namespace

bool Ffmpeg_SplitProbeText(std::string_view text, const std::vector<std::string>& names,
                           std::vector<std::string_view>& sections, std::string_view& rest) {
  sections.clear();
  rest = {};
  std::size_t section_start = 0;
  std::size_t last_header = 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string prefix = "Input #" + std::to_string(k) + ", ";
    // Exactly one header of input k anywhere: a name that holds a line end and a header of
    // its own makes the text ambiguous.
    std::size_t found = std::string_view::npos;
    std::size_t length = 0;
    for (std::size_t at = text.find(prefix); at != std::string_view::npos;
         at = text.find(prefix, at + 1)) {
      const std::size_t n = HeaderLength(text, at, prefix, names[k]);
      if (n == 0) continue;
      if (found != std::string_view::npos) return false;
      found = at;
      length = n;
    }
    if (found == std::string_view::npos) {
      // Input k was not described: the run ended with it, and nothing after may look like
      // the description of a later input.
      for (std::size_t j = k + 1; j < names.size(); ++j)
        if (HasLine(text, "Input #" + std::to_string(j) + ", ")) return false;
      rest = text.substr(section_start);
      return !rest.empty();
    }
    if (found < section_start || (k > 0 && found <= last_header)) return false;
    last_header = found;
    const std::size_t end = DescriptionEnd(text, found + length);
    sections.push_back(text.substr(section_start, end - section_start));
    section_start = end;
  }
  // Every input was described: the last one keeps the closing text, as when probed alone.
  if (!sections.empty()) {
    const std::string_view tail = text.substr(section_start);
    const std::string_view last = sections.back();
    sections.back() = text.substr(static_cast<std::size_t>(last.data() - text.data()));
    if (!HasLine(tail, kNoOutputLine)) return false;
  }
  return true;
}

namespace {

void ProbeOne(const std::string& path, ffmpeg_probe_result& r, const ffmpeg_idle_handler& idle,
              bool& stopped) {
  r = ffmpeg_probe_result{};
  std::string text;
  run_end end;
  try {
    end = RunChild(encoder_path, "-i " + Ffmpeg_QuotePath(path), AppendChunk, &text, idle, 0);
  } catch (const std::system_error& e) {
    r.probed = true;
    r.started = false;
    r.error = e.what();
    return;
  }
  if (end.stopped) {
    stopped = true;
    return;
  }
  r.probed = true;
  r.ok = ReadProbeText(text, r.info, &r.error);
  if (r.ok) r.error.clear();
}

}  // namespace

bool Ffmpeg_ProbeMany(const std::vector<std::string>& paths,
                      std::vector<ffmpeg_probe_result>& results, const ffmpeg_idle_handler& idle,
                      const ffmpeg_probe_chunking& limits) {
  results.assign(paths.size(), ffmpeg_probe_result{});
  bool stopped = false;
  std::size_t next = 0;
  while (next < paths.size() && !stopped) {
    // The chunk: as many inputs as the bounds allow, at least one.
    std::string args = "-hide_banner";
    std::vector<std::string> names;
    std::size_t first = next;
    while (next < paths.size() && names.size() < std::max<std::size_t>(limits.max_inputs, 1)) {
      const std::string arg = " -i " + Ffmpeg_QuotePath(paths[next]);
      if (!names.empty() && args.size() + arg.size() > limits.max_arg_bytes) break;
      // An empty name cannot be found in the text: it goes alone.
      if (paths[next].empty() && !names.empty()) break;
      args += arg;
      names.push_back(paths[next++]);
      if (names.back().empty()) break;
    }
    if (names.size() == 1) {
      ProbeOne(names[0], results[first], idle, stopped);
      continue;
    }

    std::string text;
    run_end end;
    try {
      end = RunChild(encoder_path, args, AppendChunk, &text, idle, limits.silence_ms);
    } catch (const std::system_error& e) {
      for (std::size_t i = first; i < paths.size(); ++i) {
        results[i].probed = true;
        results[i].started = false;
        results[i].error = e.what();
      }
      return true;
    }
    if (end.stopped) {
      stopped = true;
      break;
    }

    std::vector<std::string_view> sections;
    std::string_view rest;
    const bool split = Ffmpeg_SplitProbeText(text, names, sections, rest);
    const bool usual = split && !end.silent && !end.signaled && end.exit_status > 0 &&
                       // The input that ended the run names itself in its error.
                       (sections.size() == names.size() ||
                        (rest.find(names[sections.size()]) != std::string_view::npos &&
                         !HasLine(rest, kNoOutputLine)));
    if (!usual) {
      // One start per file. After a silence the input that held up the run (the first one
      // not described) goes last, so that it holds up only itself.
      std::vector<std::size_t> order;
      for (std::size_t i = first; i < next; ++i) order.push_back(i);
      if (end.silent) {
        const auto held = static_cast<std::ptrdiff_t>(std::min(sections.size(), names.size() - 1));
        std::rotate(order.begin() + held, order.begin() + held + 1, order.end());
      }
      for (const std::size_t i : order) {
        if (stopped) break;
        ProbeOne(paths[i], results[i], idle, stopped);
      }
      continue;
    }
    for (std::size_t k = 0; k < sections.size(); ++k) {
      ffmpeg_probe_result& r = results[first + k];
      r.probed = true;
      r.ok = ReadProbeText(sections[k], r.info, &r.error);
    }
    if (sections.size() < names.size()) {
      ffmpeg_probe_result& r = results[first + sections.size()];
      r.probed = true;
      r.ok = ReadProbeText(rest, r.info, &r.error);
    }
    next = first + std::min(sections.size() + 1, names.size());
  }
  return !stopped;
}
