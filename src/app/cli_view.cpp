/*
 * Turns the batch view into text for a terminal: a progress line on standard error that is redrawn
 * at most every 100 ms unless forced, messages printed instead of shown, and output choices taken
 * from the command-line options. Between driver rounds, Tick turns a pending Ctrl+C into a quiet
 * stop and redraws, and PublishTemps copies the running temporary files into a double buffer that
 * the signal handler reads. FileEnded and EndProgressLine clear or finish the line, so other text
 * starts on a clean line.
 */
#include "app/cli_view.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/graph_utils.h"

std::atomic<int> cli_interrupts{0};
std::atomic<int> cli_first_signal{0};

namespace {

// Two buffers so the signal handler always reads a complete list: names, each ended by a NUL,
// then an empty name. Room for 64 jobs' paths of any length.
std::array<std::array<char, 64 * 4097 + 1>, 2> temp_paths{};
std::atomic<int> temp_current{0};

void WriteErr(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stderr);
}

std::string FileName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void Cli_SetCurrentTemps(const std::vector<std::string>& paths) {
  // The list is filled in the buffer not being read, then published with one atomic store, so a
  // handler that runs mid-update still reads the previous complete list; paths "a" and "bc" become
  // "a\0bc\0\0".
  int next = 1 - temp_current.load();
  auto& buf = temp_paths[static_cast<std::size_t>(next)];
  std::size_t at = 0;
  for (const auto& path : paths) {
    // The extra 2 bytes are this name's NUL and the closing empty name; a path that does not fit
    // is skipped, not cut.
    if (path.empty() || path.size() + 2 > buf.size() - at) continue;
    std::memcpy(buf.data() + at, path.data(), path.size());
    at += path.size();
    buf[at++] = '\0';
  }
  buf[at] = '\0';
  temp_current.store(next);
}

const char* Cli_CurrentTemps() {
  return temp_paths[static_cast<std::size_t>(temp_current.load())].data();
}

void cli_msg_host::Execute(msg_dlg_rec& request) {
  // Questions answer themselves with the preset result; messages are printed.
  if (request.kind == msg_kind_question) return;
  std::string text;
  for (std::size_t i = 0; i < request.text.size(); ++i) {
    // Only a CR followed by LF is dropped; a lone CR is kept.
    if (request.text[i] == '\r' && i + 1 < request.text.size() && request.text[i + 1] == '\n')
      continue;
    text += request.text[i];
  }
  // "Error opening files: ..." needs no "Error: " in front.
  const bool titled = !request.title.empty() && text.starts_with(request.title);
  WriteErr((titled ? std::string() : request.title + ": ") + text + "\n");
}

bool cli_view::ShowOutputDialog(output_format_rec& rec) {
  if (!out_folder_.empty()) rec.folder = out_folder_;
  rec.profile_index = profile_index_;
  rec.merge = merge_ && rec.merge_possible;
  return true;
}

void cli_view::Tick() {
  if (driver_ && cli_interrupts.load() > 0) driver_->StopQuietly();
  Draw(false);
}

void cli_view::PublishTemps() {
  if (driver_ && driver_->RunningTemps() != temps_) {
    temps_ = driver_->RunningTemps();
    Cli_SetCurrentTemps(temps_);
  }
}

void cli_view::SetProgressLabel(progress_label which, const std::string& text) {
  switch (which) {
    case progress_label::input:
      input_ = text;
      break;
    case progress_label::elapsed:
      elapsed_ = text;
      break;
    case progress_label::remaining:
      remaining_ = text;
      break;
    default:
      break;
  }
}

void cli_view::SetProgressBar(double fraction) {
  fraction_ = fraction;
}

void cli_view::Draw(bool force) {
  if (!progress_) return;
  std::uint32_t now = Tick_Count();
  // Unsigned subtraction still gives the right gap when the tick counter wraps around.
  if (!force && drawn_ && now - last_draw_ < 100) return;
  last_draw_ = now;
  drawn_ = true;
  const int width = 24;
  double f = std::clamp(fraction_, 0.0, 1.0);
  // A fraction of 0.5 gives 12 '#' and 12 '.', and the percent is padded to three columns as "
  // 50".
  int filled = static_cast<int>(f * width);
  std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(width - filled), '.') + "] ";
  char pct[8];
  auto [end, ec] = std::to_chars(pct, pct + sizeof pct, static_cast<int>(std::nearbyint(f * 100)));
  std::string p(pct, end);
  line += std::string(p.size() < 3 ? 3 - p.size() : 0, ' ') + p + "%  " + FileName(input_);
  if (!elapsed_.empty()) line += "  elapsed " + elapsed_;
  // The label holds a time, or a text such as "Conversion finished".
  if (!remaining_.empty())
    line += (remaining_[0] >= '0' && remaining_[0] <= '9' ? "  remaining " : "  ") + remaining_;
  // Erases what a longer earlier line left to the right.
  line += "\033[K";
  WriteErr(line);
}

void cli_view::FileEnded(int row) {
  // The result line goes to standard output; the progress line is drawn again after it.
  if (progress_ && drawn_) {
    WriteErr("\r\033[K");
    drawn_ = false;
  }
  if (file_ended_) file_ended_(row);
}

void cli_view::EndProgressLine() {
  if (!progress_ || !drawn_) return;
  // The forced draw shows the final state before the line is ended.
  Draw(true);
  WriteErr("\n");
  drawn_ = false;
}
