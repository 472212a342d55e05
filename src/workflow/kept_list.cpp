/*
 * Saves the job list as tab-separated text and restores it at the next start. KeptList_Text writes
 * a header line, then a "columns" line naming every kept field, then one escaped row per item,
 * then an "end" line with the row count. KeptList_Parse checks that shape and maps columns by
 * name, so absent columns keep their defaults and unknown ones are ignored. kept_list_writer saves
 * on its own thread and writes only the latest text posted. list_keeper drives the rest. Open
 * loads the rows, StartRestore hands out their paths and seeds the probe memo, and FinishRestore
 * copies kept settings onto the probed items. Post, Keep and KeepAndWait then write the list while
 * keeping is on.
 */
#include "workflow/kept_list.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>
#include <type_traits>

#include "foundation/os_utils.h"
#include "foundation/platform/file_ops.h"
#include "foundation/string_utils.h"
#include "workflow/app_settings.h"
#include "workflow/job_pool.h"

namespace {

// Every field a row keeps, in the order of the columns written: `f(name, field)` for each.
// Reading, writing and the round-trip test follow from this one list.
template <class Item, class F>
void KeptFields(Item& r, F&& f) {
  // "path" must stay the first field: KeptList_Parse refuses a file whose column for names[0] is
  // missing.
  f("path", r.input_path);
  f("status", r.status);
  f("start", r.start_sec);
  f("end", r.end_sec);
  f("volume", r.volume_pct);
  f("deinterlace", r.deinterlace);
  f("output", r.output_path);
  f("output_size", r.output_size);
  f("reason", r.reason);
  f("input_size", r.input_size);
  f("input_mtime_ns", r.input_mtime_ns);
  auto& m = r.media;
  f("container", m.container);
  f("bitrate", m.bitrate_kbps);
  f("video.present", m.video.present);
  f("video.supported", m.video.supported);
  f("video.width", m.video.width);
  f("video.height", m.video.height);
  f("video.aspect", m.video.aspect);
  f("video.frame_count", m.video.frame_count);
  f("video.duration", m.video.duration);
  f("video.fps", m.video.fps);
  f("video.codec", m.video.codec);
  f("video.codec_name", m.video.codec_name);
  f("video.bitrate", m.video.bitrate_kbps);
  f("audio.present", m.audio.present);
  f("audio.supported", m.audio.supported);
  f("audio.sample_count", m.audio.sample_count);
  f("audio.duration", m.audio.duration);
  f("audio.sample_rate", m.audio.sample_rate);
  f("audio.channels", m.audio.channels);
  f("audio.codec", m.audio.codec);
  f("audio.codec_name", m.audio.codec_name);
  f("audio.bitrate", m.audio.bitrate_kbps);
  f("cover_index", m.cover_index);
  f("cover_codec", m.cover_codec);
}

// The length of the UTF-8 sequence at s[i], or 0 when the bytes there are none (overlong forms,
// surrogates and values past U+10FFFF are none either).
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  // Example: "é" is C3 A9. 0xC3 gives n = 2 and cp = 3, and the continuation makes cp = (3 << 6) |
  // 0x29 = 0xE9, so the length is 2.
  const auto b = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  // Starting at 0xC2 excludes C0 and C1, which only begin overlong two-byte forms. Stopping at
  // 0xF4 excludes lead bytes that would pass U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Catches the overlong three- and four-byte forms and the surrogates, e.g. ED A0 80 decodes to
  // 0xD800 and is refused.
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

// Control bytes, DEL, backslash and bytes that are not valid UTF-8 become \xHH, while valid UTF-8
// passes through. Tab and newline are control bytes, so a cell never holds a separator. Example:
// "a<tab>b" becomes "a\x09b".
void PutText(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::size_t i = 0;
  while (i < s.size()) {
    // Plain bytes go in runs.
    std::size_t j = i;
    while (j < s.size()) {
      const auto c = static_cast<unsigned char>(s[j]);
      if (c < 0x20 || c == 0x7F || c == '\\' || c >= 0x80) break;
      ++j;
    }
    out.append(s.data() + i, j - i);
    i = j;
    if (i == s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      if (const std::size_t n = Utf8Length(s, i); n > 0) {
        out.append(s.data() + i, n);
        i += n;
        continue;
      }
    }
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 0x0F];
    ++i;
  }
}

bool GetText(std::string_view t, std::string& out) {
  out.clear();
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '\\') {
      out += t[i];
      continue;
    }
    // Only the exact form \xHH is accepted; a cut-short escape, another letter or a non-hex digit
    // rejects the whole cell.
    if (i + 3 >= t.size()) return false;
    if (t[i + 1] != 'x') return false;
    const int hi = Char_HexValue(t[i + 2]), lo = Char_HexValue(t[i + 3]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 3;
  }
  return true;
}

struct field_writer {
  std::string& out;
  bool first = true;
  // Puts a tab before every cell but the first, so a row has one tab fewer than cells.
  void Sep() {
    if (!first) out += '\t';
    first = false;
  }
  void operator()(const char*, const std::string& v) {
    Sep();
    PutText(out, v);
  }
  void operator()(const char*, bool v) {
    Sep();
    out += v ? '1' : '0';
  }
  void operator()(const char*, double v) {
    Sep();
    char buf[32];
    // to_chars without a format writes the shortest text that reads back to the same double, so
    // start and end survive a round trip exactly.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
  }
  template <class T>
  void operator()(const char*, T v) {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>);
    Sep();
    char buf[24];
    // Enums such as the status are written as their number.
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(v));
    out.append(buf, r.ptr);
  }
};

bool GetNumber(std::string_view t, double& v) {
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole cell must be consumed: "1.5x" and "" both fail.
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

template <class T>
bool GetNumber(std::string_view t, T& v) {
  if constexpr (std::is_enum_v<T>) {
    // An enumeration is kept as its number.
    std::underlying_type_t<T> n{};
    if (!GetNumber(t, n)) return false;
    v = static_cast<T>(n);
    return true;
  } else {
    std::int64_t x = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), x);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    // Out-of-range values fail instead of wrapping, e.g. "5000000000" for an int field.
    if (x < std::numeric_limits<T>::min() || x > std::numeric_limits<T>::max()) return false;
    v = static_cast<T>(x);
    return true;
  }
}

// Reads the fields of one row from its cells: column[k] is the cell of the k-th kept field, or
// -1 when the file has no such column (the field keeps its default).
struct field_reader {
  const std::vector<int>& column;
  const std::vector<std::string_view>& cells;
  // k advances once per field in KeptFields order, which is also the order of FieldNames and so of
  // column.
  std::size_t k = 0;
  bool ok = true;
  const char* bad = nullptr;

  const std::string_view* Cell() {
    const int c = column[k++];
    return c < 0 ? nullptr : &cells[static_cast<std::size_t>(c)];
  }
  void Fail(const char* name) {
    // Keeps the first failing field's name for the message, even if later fields also fail.
    if (ok) bad = name;
    ok = false;
  }
  void operator()(const char* name, std::string& v) {
    if (const auto* t = Cell(); t && !GetText(*t, v)) Fail(name);
  }
  void operator()(const char* name, bool& v) {
    if (const auto* t = Cell()) {
      // Only the exact text "0" or "1" is a bool; "true" or "" fails.
      if (*t == "0" || *t == "1")
        v = *t == "1";
      else
        Fail(name);
    }
  }
  template <class T>
  void operator()(const char* name, T& v) {
    if (const auto* t = Cell(); t && !GetNumber(*t, v)) Fail(name);
  }
};

// The names of the kept fields, in their order.
const std::vector<std::string>& FieldNames() {
  // Built once, by running KeptFields over a default item with a visitor that only collects names;
  // the static is initialized thread-safely.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    file_item probe;
    KeptFields(probe, [&n](const char* name, auto&) { n.emplace_back(name); });
    return n;
  }();
  return names;
}

// n tabs give n+1 cells: an empty line is one empty cell, and "a<tab>" is "a" and "".
void Split(std::string_view line, std::vector<std::string_view>& cells) {
  cells.clear();
  std::size_t i = 0;
  for (;;) {
    const std::size_t j = line.find('\t', i);
    if (j == std::string_view::npos) {
      cells.push_back(line.substr(i));
      return;
    }
    cells.push_back(line.substr(i, j - i));
    i = j + 1;
  }
}

std::string Count(std::size_t n) {
  return IntText(static_cast<long long>(n));
}

}  // namespace

std::string KeptList_FileBeside(const std::string& settings_file) {
  return FolderPart(settings_file) + std::string(kept_list_file_name);
}

std::string KeptList_Text(const file_list& files,
                          const std::function<bool(const file_item&)>& ended_by_exit) {
  std::string out;
  out.reserve(64 + static_cast<std::size_t>(files.Count()) * 256);
  out += kept_list_header;
  out += "\ncolumns";
  for (const std::string& name : FieldNames()) {
    out += '\t';
    out += name;
  }
  out += '\n';
  // One scratch copy reused for every changed row, so the list itself is never modified.
  file_item changed;
  for (int i = 0; i < files.Count(); ++i) {
    const file_item* row = &files.Item(i);
    const bool running = row->status == status_converting || row->status == status_merging;
    // A row still converting or merging, or one interrupted when the batch ended by exit, is
    // written as waiting with no output or reason. An empty ended_by_exit counts as false.
    if (running || (row->status == status_interrupted && ended_by_exit && ended_by_exit(*row))) {
      // Not converted: the next start offers it again.
      changed.Assign(*row);
      changed.status = status_convert;
      changed.output_path.clear();
      changed.output_size = 0;
      changed.reason.clear();
      row = &changed;
    }
    field_writer w{out};
    KeptFields(*row, w);
    out += '\n';
  }
  // The count lets KeptList_Parse tell a complete file from one cut short.
  out += "end\t" + Count(static_cast<std::size_t>(files.Count())) + "\n";
  return out;
}

bool KeptList_Parse(std::string_view text, std::vector<file_item>& rows, std::string& why) {
  // rows is cleared on every failure below, so a caller never sees a partial list.
  rows.clear();
  why.clear();
  const auto next_line = [&text](std::size_t& at, std::string_view& line) {
    if (at >= text.size()) return false;
    const std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) {
      line = text.substr(at);
      at = text.size();
    } else {
      line = text.substr(at, nl - at);
      at = nl + 1;
    }
    return true;
  };
  std::size_t at = 0;
  std::string_view line;
  if (!next_line(at, line) || line != kept_list_header) {
    why = "it is no list of files of this program";
    return false;
  }
  std::vector<std::string_view> cells;
  if (!next_line(at, line) || !line.starts_with("columns\t")) {
    why = "it names no columns";
    return false;
  }
  // substr(8) skips "columns<tab>". Columns may come in any order; an unknown name is ignored, and
  // for a repeated name the later column wins.
  Split(line.substr(8), cells);
  const std::vector<std::string>& names = FieldNames();
  std::vector<int> column(names.size(), -1);
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const auto it = std::find(names.begin(), names.end(), cells[c]);
    if (it != names.end())
      column[static_cast<std::size_t>(it - names.begin())] = static_cast<int>(c);
  }
  if (column[0] < 0) {
    why = "it has no column of file names";
    return false;
  }
  // Every row must have exactly as many cells as the columns line, even cells of unknown columns.
  const std::size_t width = cells.size();
  rows.reserve(static_cast<std::size_t>(std::count(text.begin() + at, text.end(), '\n')));
  std::size_t line_number = 2;
  for (;;) {
    if (!next_line(at, line)) {
      why = "it is cut short";
      rows.clear();
      return false;
    }
    ++line_number;
    // (A row has more than two fields, even one for a file named "end".)
    if (line.starts_with("end\t") && line.find('\t', 4) == std::string_view::npos) break;
    Split(line, cells);
    if (cells.size() != width) {
      why = "line " + Count(line_number) + " has " + Count(cells.size()) + " fields instead of " +
            Count(width);
      rows.clear();
      return false;
    }
    file_item& row = rows.emplace_back();
    field_reader r{column, cells};
    KeptFields(row, r);
    // GetNumber accepts any int for the enum, so the status range is checked here.
    if (r.ok && (row.status < status_convert || row.status > status_error)) r.Fail("status");
    if (!r.ok) {
      why = "line " + Count(line_number) + " holds no valid " + r.bad;
      rows.clear();
      return false;
    }
  }
  std::size_t count = 0;
  const std::string_view n = line.substr(4);
  const auto r = std::from_chars(n.data(), n.data() + n.size(), count);
  // The count must use the whole rest of the line and equal the rows read; a missing or extra row
  // fails.
  if (r.ec != std::errc() || r.ptr != n.data() + n.size() || count != rows.size()) {
    why = "its last line does not count its rows";
    rows.clear();
    return false;
  }
  // Nothing may follow the end line, and the text must end with a newline, which catches a file
  // cut inside its end line.
  if (at != text.size() || text.back() != '\n') {
    why = "there is more after its end";
    rows.clear();
    return false;
  }
  return true;
}

std::string KeptList_BalloonText(int rows) {
  return rows == 1 ? std::string("1 file of the last session is back in the list.")
                   : IntText(rows) + " files of the last session are back in the list.";
}

// ---- the writer ----

kept_list_writer::kept_list_writer(std::string file) : file_(std::move(file)) {
  // The writer thread is created while the signals are blocked, so it inherits that mask.
  stop_signals_blocked blocked;  // the stop signals reach the window's thread
  thread_ = std::thread([this] { Run(); });
}

kept_list_writer::~kept_list_writer() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// Replaces any text not yet taken, so only the latest post is written and the earlier ones are
// dropped.
void kept_list_writer::Post(std::string text) {
  {
    std::lock_guard lock(mutex_);
    pending_ = std::move(text);
    has_pending_ = true;
  }
  wake_.notify_all();
}

void kept_list_writer::Flush() {
  std::unique_lock lock(mutex_);
  // Returns once nothing is pending and no write is running; each finished write notifies
  // written_.
  written_.wait(lock, [this] { return !has_pending_ && !busy_; });
}

std::string kept_list_writer::Problem() {
  std::lock_guard lock(mutex_);
  return problem_;
}

void kept_list_writer::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return has_pending_ || quit_; });
    // On quit, pending text is still written first, because the loop leaves only when nothing is
    // left.
    if (!has_pending_) return;  // asked to quit with nothing left to write
    std::string text = std::move(pending_);
    has_pending_ = false;
    busy_ = true;
    // The write runs without the lock, so Post and Problem do not wait on the disk; busy_ lets
    // Flush wait for it.
    lock.unlock();
    std::string why = Settings_SaveText(file_, text);
    lock.lock();
    busy_ = false;
    // Replaced after every write, so a later success clears an earlier problem.
    problem_ = std::move(why);
    written_.notify_all();
  }
}

// ---- the keeper ----

list_keeper::~list_keeper() {
  // Covers a restore that was started and never finished.
  ProbeMemo_Clear();
}

void list_keeper::Open(const std::string& file, bool keep, bool writable) {
  file_ = file;
  keeping_ = keep;
  writable_ = writable;
  problem_.clear();
  rows_.clear();
  state_ = state::loaded;
  std::error_code ec;
  if (writable_) {
    // A write that a kill cut short leaves its new file (".list.txt.<8 letters>.tmp"); only this
    // window writes here, so none is in use.
    const std::string prefix = "." + FileNamePart(file_) + ".";
    for (auto it = std::filesystem::directory_iterator(FolderPart(file_), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // 12 is the 8 letters plus ".tmp".
      if (name.size() == prefix.size() + 12 && name.starts_with(prefix) && name.ends_with(".tmp"))
        Platform_RemoveFile(it->path().string());
    }
  }
  if (!keep) {
    // Off: nothing of the list stays on disk.
    if (writable_ && std::filesystem::is_regular_file(file_, ec)) Platform_RemoveFile(file_);
    return;
  }
  // A missing file is no problem: the list starts empty and no message is shown.
  if (!std::filesystem::exists(file_, ec)) return;
  std::string why;
  std::string text;
  if (!std::filesystem::is_regular_file(file_, ec)) {
    why = "it is not a file";
  } else {
    try {
      text = File_Load(file_, false);
      // An empty result for a non-empty file is taken to mean the file was too large to load.
      if (text.empty() && File_Size(file_) > 0) why = "it is too large";
    } catch (const std::exception& e) {
      why = e.what();
    }
  }
  if (why.empty() && !text.empty() && KeptList_Parse(text, rows_, why)) return;
  if (why.empty() && text.empty()) why = "it is empty";
  rows_.clear();
  const std::string what = "The list of files kept from the last session, \"" + file_ +
                           "\", cannot be read (" + why + ").";
  // An empty result means the file could not be moved aside; then writable_ turns off, so the
  // unreadable file is not overwritten.
  const std::string aside = Settings_KeepAsideFile(file_);
  if (!aside.empty()) {
    problem_ = what + " It was kept as \"" + aside + "\". The list starts empty.";
  } else {
    // Never written over: this session keeps nothing.
    writable_ = false;
    problem_ = what +
               " It could not be moved aside, so it stays as it is and the list is not kept in "
               "this session. The list starts empty.";
  }
}

std::vector<std::string> list_keeper::StartRestore() {
  std::vector<std::string> paths;
  // Only once after Open; any later call returns no paths.
  if (state_ != state::loaded) return paths;
  state_ = state::restoring;
  paths.reserve(rows_.size());
  for (const file_item& row : rows_) {
    paths.push_back(row.input_path);
    // Rows with a known modification time seed the memo, so the probe can reuse what was kept
    // while the file is unchanged.
    if (row.input_mtime_ns != 0)
      ProbeMemo_Add(row.input_path, row.input_size, row.input_mtime_ns, row.media);
  }
  return paths;
}

// Pairs items with kept rows in order. Example: kept A, B, C and list A, C (B could not be
// opened): A takes row 0, C skips B and takes row 2. An item named by no later row leaves next
// unchanged.
int list_keeper::FinishRestore(file_list& files, bool complete) {
  if (state_ != state::restoring) return 0;
  ProbeMemo_Clear();
  int back = 0;
  std::size_t next = 0;  // the next kept row that may come back
  for (int i = 0; i < files.Count() && next < rows_.size(); ++i) {
    file_item& item = files.Item(i);
    // Rows whose input could not be opened are missing: the next kept row with this input is
    // this row's. An added row that none names is the command line's.
    std::size_t k = next;
    while (k < rows_.size() && rows_[k].input_path != item.input_path) ++k;
    if (k == rows_.size()) continue;
    const file_item& kept = rows_[k];
    next = k + 1;
    ++back;
    item.start_sec = kept.start_sec;
    item.end_sec = kept.end_sec;
    item.Reclamp();
    item.SetVolume(kept.volume_pct);
    item.deinterlace = kept.deinterlace;
    item.ResetOutput();
    switch (kept.status) {
      case status_done:
      case status_done_earlier: {
        item.status = kept.status;
        std::error_code ec;
        // A done row gets its output back only when that file still exists, with its size read
        // from disk.
        if (!kept.output_path.empty() && std::filesystem::is_regular_file(kept.output_path, ec)) {
          item.SetOutputPath(kept.output_path);
          item.output_size = File_Size(kept.output_path);
        }
        break;
      }
      case status_error:
      case status_interrupted:
        item.status = kept.status;
        item.reason = kept.reason;
        break;
      default:
        break;  // waiting or running when the program ended: Convert again
    }
  }
  rows_.clear();
  rows_.shrink_to_fit();
  // An incomplete restore closes the keeper, so Post does nothing for the rest of the session.
  state_ = complete ? state::keeping : state::closed;
  if (complete) Keep(files);
  return back;
}

void list_keeper::Post(const file_list& files) {
  // Writes only after a complete restore, with keeping on and the file writable.
  if (state_ != state::keeping || !keeping_ || !writable_) return;
  std::string text = KeptList_Text(files, [this](const file_item& row) {
    // Interrupted rows are rewritten as waiting only if they were recorded in BatchStarted and
    // that batch ended by exit; rows are matched by address.
    return batch_ended_by_exit_ && batch_rows_.count(&row) > 0;
  });
  // Unchanged text starts no write; the writer thread is created on the first real write.
  if (text == last_text_) return;
  if (!writer_) writer_ = std::make_unique<kept_list_writer>(file_);
  writer_->Post(text);
  last_text_ = std::move(text);
}

void list_keeper::Keep(const file_list& files) {
  Post(files);
}

void list_keeper::KeepAndWait(const file_list& files) {
  Post(files);
  // Blocks until the text is on disk or the write has failed.
  if (writer_) writer_->Flush();
}

void list_keeper::BatchStarted(const file_list& files) {
  batch_rows_.clear();
  batch_ended_by_exit_ = false;
  for (int i = 0; i < files.Count(); ++i) {
    const item_status s = files.Item(i).status;
    if (s == status_convert || s == status_merging) batch_rows_.insert(&files.Item(i));
  }
}

void list_keeper::BatchEnded(bool by_exit) {
  batch_ended_by_exit_ = by_exit;
  // After an exit the set is kept, so the rows it stopped are written as waiting.
  if (!by_exit) batch_rows_.clear();
}

void list_keeper::SetKeeping(bool on, const file_list& files) {
  if (on == keeping_) return;
  keeping_ = on;
  if (on) {
    // Cleared so the current list is written even if it equals the last text.
    last_text_.clear();
    Post(files);
    return;
  }
  // Waits for any pending write first, so it cannot recreate the file after it is removed.
  if (writer_) writer_->Flush();
  last_text_.clear();
  std::error_code ec;
  if (writable_ && std::filesystem::is_regular_file(file_, ec)) Platform_RemoveFile(file_);
}

std::string list_keeper::TakeWriteProblem() {
  if (!writer_) return {};
  const std::string why = writer_->Problem();
  // Each distinct problem is returned once; the same message again gives an empty string.
  if (why.empty() || why == told_write_problem_) return {};
  told_write_problem_ = why;
  return "The list of files cannot be kept in \"" + file_ + "\" (" + why +
         "). It will be empty at the next start.";
}
