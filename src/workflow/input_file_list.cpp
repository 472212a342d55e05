/*
 * Probes input files and keeps the list of files to convert. A path is first checked to be a
 * regular file, then probed by the encoder, and its refusal reason decides whether a file_item is
 * built from the media found. Batch probing reuses earlier results from a process-wide memo keyed
 * by path, size and modification time, guarded by a mutex. The list keeps one selection flag per
 * item, and SyncFlags is called before the flags are read or reordered. The message builders list
 * at most ten names, or eleven when exactly eleven failed.
 */
#include "workflow/input_file_list.h"
#include "foundation/string_utils.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include <sys/stat.h>

#include "foundation/msg_dlg.h"
#include "foundation/os_utils.h"

namespace {

// Each entry starts with its dot, and the lookup is a substring search over this whole text.
constexpr std::string_view excluded_extensions =
    ".lnk.$$$.tmp.dmp.db.boot.pif.sys.dll.app.exe.com.gadget.jar.vb.wsf.cab.cpl.fnt.fon.ttf.otf."
    "sub.srt.ssa.txt.text.tex.log.msg.csv.cfg.ini.prf.uue.inc.c.cpp.class.pas.pp.lua.pl.py.sln."
    "php.js.jsp.asp.aspx.rss.rtf.pages.exf.epub.gbr.ibooks.key.sdf.vcf.wpd.wps.doc.docx.xlr.xls."
    "xlsx.pps.ppt.pptx.htm.htm.html.xhtml.css.xml.xlt.cgi.zip.7z.rar.tar.bz.bz2.pkg.sit.sitx."
    "zipx.wmf.eps.psd.pspimage.ai.svg.ps.indd.pctdwg.dxf.obj.3dm.max.gpxdbf.mdb.accdb.pdb.sql."
    "idx.dem.gam.nes.rom.sav.iso.bin.cue.dmg.mdf.toast.uif.vmp.plugin.torrent.dbx.msi.part.bak";

}  // namespace

std::string_view FileStatus_Text(item_status status) {
  switch (status) {
    case status_convert:
      return "Convert";
    case status_converting:
      return "CONVERTING";
    case status_merging:
      return "MERGING";
    case status_done:
      return "Done";
    case status_done_earlier:
      return "Done earlier";
    case status_interrupted:
      return "Interrupted";
    case status_error:
      return "ERROR";
    // Any status without a case gets a single space.
    default:
      return " ";
  }
}

void file_item::Init() {
  input_path.clear();
  input_short_path.clear();
  media_kind = 0;
  start_sec = 0;
  end_sec = 0;
  file_duration_sec = 0;
  deinterlace = false;
  volume_pct = 100;
  ResetOutput();
}

// Clears only the result of a conversion; the input and its range stay.
void file_item::ResetOutput() {
  status = status_convert;
  reason.clear();
  SetOutputPath("");
  output_size = 0;
}

// Zero rather than negative when the end lies before the start.
double file_item::SelectedLength() const {
  double d = end_sec - start_sec;
  return d < 0 ? 0 : d;
}

// Clamps the start to [0, duration], then re-applies the end so it is never before the start. With
// a 60 s file, SetStart(70) gives start 60, and an end of 30 becomes 60.
void file_item::SetStart(double x) {
  start_sec = x > file_duration_sec ? file_duration_sec : std::max(x, 0.0);
  SetEnd(end_sec);
}

// The duration cap is checked first, so an end past the file is cut to the duration even when the
// start equals it.
void file_item::SetEnd(double x) {
  if (x > file_duration_sec)
    end_sec = file_duration_sec;
  else if (x >= start_sec)
    end_sec = x;
  else
    end_sec = start_sec;
}

// Re-applies both clamps, for use after file_duration_sec or the range changed.
void file_item::Reclamp() {
  SetStart(start_sec);
  SetEnd(end_sec);
}

void file_item::SetVolume(int v) {
  volume_pct = std::clamp(v, 0, 400);
}

void file_item::SetInputPath(const std::string& path) {
  input_path = path;
  input_short_path = Path_Safe(path);
}

void file_item::SetOutputPath(const std::string& path) {
  output_path = path;
  output_short_path = Path_Safe(path);
}

// True for a name with no dot or a bare trailing dot. "/a/B.MP3" is lowered to ".mp3" and is not
// in the table; "notes.TXT" gives ".txt", which is.
bool File_IsExcludedExtension(std::string_view path) {
  std::string_view name = path;
  if (auto slash = name.find_last_of('/'); slash != std::string_view::npos)
    name = name.substr(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return true;
  std::string ext(name.substr(dot));
  if (ext.size() <= 1) return true;
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return excluded_extensions.find(ext) != std::string_view::npos;
}

std::string Media_RefusalReason(const media_info& media) {
  const auto& v = media.video;
  const auto& a = media.audio;
  // Empty as soon as one stream is present and decodable.
  if ((v.present && v.supported) || (a.present && a.supported)) return {};
  if (v.present || a.present) return "no audio or video stream the encoder can decode";
  return "no audio or video stream";
}

namespace {

// Why `path` is no file to probe ("no such file", "not a regular file"), or empty. A FIFO,
// socket or device would hang the probe or read something else than a file.
std::string NotAFile(const std::string& path) {
  // The error_code overload does not throw; a path whose status cannot be read also reports "no
  // such file", since exists() is false then.
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(st)) return "no such file";
  if (!std::filesystem::is_regular_file(st)) return "not a regular file";
  return {};
}

// Why a probed file cannot be converted, or empty. `safe` is the name the encoder was given:
// its error line starts with it, and the user knows which file.
std::string ProbeRefusal(const std::string& safe, bool ok, std::string error,
                         const media_info& media) {
  if (!ok) {
    // The encoder's line starts with the name it was given. "x.mp3: Invalid data found when
    // processing input" loses "x.mp3: " and becomes the friendlier text.
    if (error.starts_with(safe + ": ")) {
      error.erase(0, safe.size() + 2);
      // What the encoder says when it knows no format for the bytes (a text file named .mp3).
      if (error == "Invalid argument" || error == "Invalid data found when processing input")
        return "not a media file the encoder can read (" + error + ")";
    }
    // Other errors keep the prefix when it did not match.
    return "the encoder cannot read this file: " + error;
  }
  return Media_RefusalReason(media);
}

// The size and modification time of a file, or false when it cannot be read.
bool FileStamp(const std::string& path, std::int64_t& size, std::int64_t& mtime_ns) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  size = st.st_size;
  // The modification time in nanoseconds, the memo's second key beside the size.
  mtime_ns = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

struct memo_entry {
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  media_info media;
};

struct probe_memo {
  std::mutex mutex;
  std::unordered_map<std::string, memo_entry> entries;
};

probe_memo& Memo() {
  // Built on first use and shared by every thread; the mutex guards all access.
  static probe_memo memo;
  return memo;
}

// The media an earlier probe learnt about `path`, when the file is still as it was then.
bool Memo_Find(const std::string& path, std::int64_t size, std::int64_t mtime_ns,
               media_info& media) {
  probe_memo& memo = Memo();
  std::lock_guard lock(memo.mutex);
  if (memo.entries.empty()) return false;
  const auto it = memo.entries.find(path);
  // A hit needs both the size and the time to match, so an edited file is probed again.
  if (it == memo.entries.end() || it->second.size != size || it->second.mtime_ns != mtime_ns)
    return false;
  media = it->second.media;
  return true;
}

std::unique_ptr<file_item> ItemFromMedia(const std::string& path, const media_info& media) {
  auto item = std::make_unique<file_item>();
  item->media = media;
  const auto& v = item->media.video;
  const auto& a = item->media.audio;
  item->SetInputPath(path);
  item->SetOutputPath("");
  // Kind 0 when the file has video, 1 otherwise; the duration is the longer stream's.
  item->media_kind = v.present ? 0 : 1;
  item->file_duration_sec = std::max(v.duration, a.duration);
  // Set after the duration, so the range covers the whole file.
  item->SetStart(0);
  item->SetEnd(item->file_duration_sec);
  item->deinterlace = false;
  item->status = status_convert;
  return item;
}

}  // namespace

// Returns 0 when the file can be converted, 2 when it is refused with a reason, and 1 when
// something threw. The media is reset first, and the reason is written in every case, empty on
// success.
int FileItem_ProbeMedia(const std::string& path, media_info& media, std::string* reason,
                        const ffmpeg_idle_handler& idle) {
  media = media_info{};
  std::string why;
  int result = 0;
  try {
    why = NotAFile(path);
    if (why.empty()) {
      const std::string safe = Path_Safe(path);
      std::string error;
      const bool ok = Ffmpeg_Probe(safe, media, &error, idle);
      why = ProbeRefusal(safe, ok, error, media);
    }
    result = why.empty() ? 0 : 2;
  } catch (const std::exception& e) {
    why = e.what();
    result = 1;
  }
  if (reason) *reason = why;
  return result;
}

int FileItem_Probe(const std::string& path, std::unique_ptr<file_item>& result,
                   const ffmpeg_idle_handler& idle, std::string* reason) {
  // Left empty unless the probe returned 0.
  result.reset();
  try {
    media_info media;
    const int r = FileItem_ProbeMedia(path, media, reason, idle);
    if (r != 0) return r;
    result = ItemFromMedia(path, media);
    return 0;
  } catch (const std::exception& e) {
    if (reason) *reason = e.what();
    return 1;
  }
}

void ProbeMemo_Add(const std::string& path, std::int64_t size, std::int64_t mtime_ns,
                   const media_info& media) {
  probe_memo& memo = Memo();
  std::lock_guard lock(memo.mutex);
  // Replaces any earlier entry for the same path.
  memo.entries[path] = memo_entry{size, mtime_ns, media};
}

void ProbeMemo_Clear() {
  probe_memo& memo = Memo();
  std::lock_guard lock(memo.mutex);
  memo.entries.clear();
}

bool FileItem_ProbeMany(const std::vector<std::string>& paths,
                        std::vector<file_probe_result>& results, const ffmpeg_idle_handler& idle) {
  // Every result starts undecided, with code -1; an undecided result after the loops was stopped
  // before its probe.
  results.clear();
  results.resize(paths.size());
  std::vector<std::size_t> which;  // the paths that go to the encoder
  std::vector<std::string> names;
  // Taken before the probe: a file that changes while it is probed is probed again next time.
  std::vector<std::pair<std::int64_t, std::int64_t>> stamps(paths.size(), {0, 0});
  try {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (std::string why = NotAFile(paths[i]); !why.empty()) {
        results[i].code = 2;
        results[i].reason = std::move(why);
        continue;
      }
      auto& [size, mtime] = stamps[i];
      // A file whose stamp cannot be read gets zeros, which skips the memo below.
      if (!FileStamp(paths[i], size, mtime)) size = mtime = 0;
      media_info known;
      if (mtime != 0 && Memo_Find(paths[i], size, mtime, known)) {
        results[i].code = 0;
        results[i].item = ItemFromMedia(paths[i], known);
        results[i].item->input_size = size;
        results[i].item->input_mtime_ns = mtime;
        continue;
      }
      which.push_back(i);
      names.push_back(Path_Safe(paths[i]));
    }
  } catch (const std::exception& e) {
    // Anything thrown while sorting the paths fails every undecided path with the same reason.
    for (auto& r : results)
      if (r.code == -1) {
        r.code = 1;
        r.reason = e.what();
      }
    return true;
  }
  std::vector<ffmpeg_probe_result> probes;
  bool whole = true;
  try {
    // `whole` is false when the batch probe did not get through every name.
    whole = Ffmpeg_ProbeMany(names, probes, idle);
  } catch (const std::exception& e) {
    for (const std::size_t i : which) {
      results[i].code = 1;
      results[i].reason = e.what();
    }
    return true;
  }
  for (std::size_t j = 0; j < which.size(); ++j) {
    const ffmpeg_probe_result& p = probes[j];
    file_probe_result& r = results[which[j]];
    if (!p.probed) continue;  // -1: stopped before it
    // The encoder could not even be started on this file.
    if (!p.started) {
      r.code = 1;
      r.reason = p.error;
      continue;
    }
    try {
      r.reason = ProbeRefusal(names[j], p.ok, p.error, p.info);
      r.code = r.reason.empty() ? 0 : 2;
      if (r.code == 0) {
        r.item = ItemFromMedia(paths[which[j]], p.info);
        // The stamps taken before the probe are stored, not fresh ones.
        r.item->input_size = stamps[which[j]].first;
        r.item->input_mtime_ns = stamps[which[j]].second;
      }
    } catch (const std::exception& e) {
      r.item.reset();
      r.code = 1;
      r.reason = e.what();
    }
  }
  return whole;
}

// The item is inserted only when the probe returned 0; the index is clamped by InsertItem.
int file_list::Insert(int index, const std::string& path) {
  std::unique_ptr<file_item> item;
  const int r = FileItem_Probe(path, item);
  if (r == 0) InsertItem(index, std::move(item));
  return r;
}

void file_list::InsertItem(int index, std::unique_ptr<file_item> item) {
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, std::move(item));
  SyncFlags();
}

void file_list::DeleteRange(int first, int n) {
  // Erasing from the back keeps the lower indices valid; indices outside the list are skipped, and
  // n of zero or less erases nothing.
  for (int i = first + n - 1; i >= first; --i)
    if (i >= 0 && i < Count()) items_.erase(items_.begin() + i);
  SyncFlags();
}

bool file_list::IsSelected(int i) {
  SyncFlags();
  return i >= 0 && i < Count() && flags_[static_cast<std::size_t>(i)];
}

void file_list::SetSelected(int i, bool flag) {
  SyncFlags();
  if (i >= 0 && i < Count()) flags_[static_cast<std::size_t>(i)] = flag;
}

void file_list::MoveUp() {
  SyncFlags();
  // When the first item is selected nothing moves, so the selection keeps its shape. Otherwise
  // each selected item swaps with the one above it, from the top: flags [0,1,1] become [1,1,0].
  if (Count() == 0 || flags_[0]) return;
  for (std::size_t i = 1; i < items_.size(); ++i) {
    if (!flags_[i]) continue;
    std::swap(items_[i], items_[i - 1]);
    bool f = flags_[i];
    flags_[i] = flags_[i - 1];
    flags_[i - 1] = f;
  }
}

void file_list::MoveDown() {
  SyncFlags();
  // The mirror of MoveUp, from the bottom, and nothing moves when the last item is selected.
  if (Count() == 0 || flags_.back()) return;
  for (int i = Count() - 2; i >= 0; --i) {
    auto k = static_cast<std::size_t>(i);
    if (!flags_[k]) continue;
    std::swap(items_[k], items_[k + 1]);
    bool f = flags_[k];
    flags_[k] = flags_[k + 1];
    flags_[k + 1] = f;
  }
}

// Sums the cut ranges of the items whose status bit is in the mask; the list's selection flags
// play no part.
double file_list::TotalSelectedLength(std::uint32_t status_mask) const {
  double sum = 0;
  for (const auto& item : items_)
    if (status_mask & StatusMask(item->status)) sum += item->SelectedLength();
  return sum;
}

std::string FileListMessage_Text(std::string_view heading, const std::vector<std::string>& names) {
  const int n = static_cast<int>(names.size());
  // Eleven names are shown whole; twelve show ten plus "(...and 2 more files...)".
  const int k = n == 11 ? 11 : std::clamp(n, 0, 10);
  std::string text(heading);
  for (int i = 0; i < k; ++i) {
    text += "\r\n    ";
    text += names[static_cast<std::size_t>(i)];
  }
  if (k < n) text += "    (...and " + IntText(n - k) + " more files...)";
  return text;
}

void ShowFileListMessage(std::string_view heading, std::vector<std::string>& names) {
  // The caller's names are cleared in every case, shown or not.
  if (!names.empty()) Msg_Error(FileListMessage_Text(heading, names));
  names.clear();
}

std::string FailedFile_Reason(const file_item& item) {
  return item.reason.empty() ? std::string("The reason was not recorded.") : item.reason;
}

std::string FailedFilesMessage_Text(std::string_view heading, const file_list& files) {
  std::vector<const file_item*> failed;
  for (int i = 0; i < files.Count(); ++i)
    if (files.Item(i).status == status_error) failed.push_back(&files.Item(i));
  const int n = static_cast<int>(failed.size());
  // The same cap as FileListMessage_Text; each failed file shows its input path and, indented
  // below it, its reason.
  const int k = n == 11 ? 11 : std::clamp(n, 0, 10);
  std::string text(heading);
  for (int i = 0; i < k; ++i) {
    const file_item& item = *failed[static_cast<std::size_t>(i)];
    text += "\r\n    ";
    text += item.input_path;
    text += "\r\n        ";
    text += FailedFile_Reason(item);
  }
  if (k < n) text += "\r\n    (...and " + IntText(n - k) + " more files...)";
  return text;
}

void ShowFailedFilesMessage(std::string_view heading, const file_list& files) {
  // Builds and shows the message once, and only when at least one item has the error status.
  for (int i = 0; i < files.Count(); ++i) {
    if (files.Item(i).status == status_error) {
      Msg_Error(FailedFilesMessage_Text(heading, files));
      return;
    }
  }
}
