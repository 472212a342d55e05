/*
 * Replaces each folder in a list of paths with the media files under it, walking subfolders depth
 * first. Paths_ExpandFolders passes each given path to a walker. For a folder, the walker's Walk
 * lists one folder, keeps media-named regular files and subfolders, sorts both with
 * Name_NaturalLess, appends the files to its out vector and then recurses into each subfolder. The
 * walker's visited set of canonical paths keeps folders joined by links from being walked twice.
 * Its stopped flag, once set through keep_going, ends every loop. Each problem is recorded as a
 * text line and also with its place in out.
 */
#include "workflow/input_folders.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// -1, 0, 1 as a is before, equal to or after b, by the natural order alone.
int NaturalCompare(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      // Compare the runs by value without converting them: skip leading zeros, then the
      // longer run is the larger number, else the first differing digit decides.
      std::size_t si = i, sj = j;
      while (si < a.size() && a[si] == '0') ++si;
      while (sj < b.size() && b[sj] == '0') ++sj;
      std::size_t ei = si, ej = sj;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      // Example: "a007" against "a10". The 'a's match, the zeros are skipped, and the runs are "7"
      // (length 1) and "10" (length 2), so the shorter run wins and "a007" sorts first.
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      for (std::size_t k = 0; k < ei - si; ++k)
        if (a[si + k] != b[sj + k]) return a[si + k] < b[sj + k] ? -1 : 1;
      i = ei;
      j = ej;
      // Runs that differ only in leading zeros ("01" and "1") compare equal here, and the scan
      // goes on after both runs; Name_NaturalLess settles such ties by bytes.
      continue;
    }
    // Only ASCII letters are folded. Bytes from 0x80 up are compared unsigned, so they sort after
    // every ASCII character.
    const char ca = Lower(a[i]), cb = Lower(b[j]);
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
    ++i;
    ++j;
  }
  // When one name is a prefix of the other, the shorter comes first: "clip" before "clip2".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// Lowercase entries only; Folder_IsMediaName lowercases the extension before looking it up.
constexpr std::string_view kMediaExtensions[] = {
    // video
    "3g2", "3gp", "amv", "asf", "avi", "divx", "dv", "f4v", "flv", "h264", "hevc", "m1v", "m2t",
    "m2ts", "m2v", "m4v", "mj2", "mjpeg", "mjpg", "mkv", "mod", "mov", "mp4", "mpe", "mpeg", "mpg",
    "mpv", "mts", "mxf", "nsv", "nut", "ogm", "ogv", "qt", "rm", "rmvb", "tod", "trp", "ts", "vob",
    "webm", "wmv", "wtv", "y4m",
    // audio
    "aac", "ac3", "adts", "aif", "aifc", "aiff", "alac", "amr", "ape", "au", "caf", "dts", "eac3",
    "flac", "gsm", "m4a", "m4b", "m4r", "mka", "mp1", "mp2", "mp3", "mpa", "mpc", "oga", "ogg",
    "opus", "ra", "shn", "snd", "spx", "tak", "tta", "voc", "w64", "wav", "wma", "wv"};

bool IsTempName(std::string_view name) {
  // The length check keeps the prefix and the suffix from overlapping, so a short name cannot
  // match both at once.
  constexpr std::string_view prefix = "_flmk_output", suffix = ".tmp";
  return name.size() >= prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix &&
         name.substr(name.size() - suffix.size()) == suffix;
}

// Holds a reference to the caller's keep_going, so it lives only inside one Paths_ExpandFolders
// call.
struct walker {
  const std::function<bool()>& keep_going;
  std::vector<std::string>* problems;
  std::vector<folder_problem>* placed;
  std::vector<std::string> out;
  std::set<fs::path> visited;  // canonical folders already walked (links can form loops)
  bool stopped = false;

  bool Continue() {
    // Sticky: after keep_going returns false once, it is not asked again and every later call
    // returns false.
    if (!stopped && keep_going && !keep_going()) stopped = true;
    return !stopped;
  }

  void Problem(const std::string& folder, const char* why) {
    if (problems) problems->push_back(folder + "/ (" + why + ")");
    // The place is out.size() at the time of the call, so an unreadable subfolder is placed after
    // the files already found before it.
    if (placed) placed->push_back({folder, why, out.size()});
  }

  // Walks one folder; returns false when it could not be read.
  bool Walk(const std::string& folder) {
    std::error_code ec;
    // Resolving links lets two link paths to the same folder share one entry in visited. A folder
    // seen again returns true and adds nothing.
    fs::path canon = fs::canonical(folder, ec);
    if (ec) return false;
    if (!visited.insert(canon).second) return true;
    std::vector<std::string> files, folders;
    fs::directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      // A stop mid-listing breaks without an error, so the files seen so far are still sorted and
      // added; the subfolder loop then stops at once.
      if (ec || !Continue()) break;
      const std::string name = it->path().filename().string();
      if (name.empty() || name.front() == '.') continue;
      std::error_code type_ec;
      // The cheap name test runs before the file-type query. An entry whose type cannot be read
      // counts as neither a folder nor a file.
      if (it->is_directory(type_ec))
        folders.push_back(name);
      else if (Folder_IsMediaName(name) && it->is_regular_file(type_ec))
        files.push_back(name);
    }
    if (ec) return false;
    // A folder's own files are added before any subfolder is walked, so they come first in the
    // result.
    std::sort(files.begin(), files.end(), Name_NaturalLess);
    std::sort(folders.begin(), folders.end(), Name_NaturalLess);
    // The root already ends in a slash, so this avoids "//name".
    const std::string base = folder == "/" ? folder : folder + "/";
    for (const auto& f : files) out.push_back(base + f);
    for (const auto& sub : folders) {
      if (!Continue()) break;
      // Only unreadable subfolders are reported here; an empty subfolder adds nothing and no
      // problem.
      if (!Walk(base + sub)) Problem(base + sub, "this folder cannot be read");
    }
    return true;
  }
};

}  // namespace

bool Name_NaturalLess(std::string_view a, std::string_view b) {
  const int c = NaturalCompare(a, b);
  // Ties under natural order fall back to byte order, so sorting is fully determined. Example:
  // "A1" and "a01" compare equal naturally; by bytes 'A' (0x41) is less than 'a', so "A1" comes
  // first.
  return c != 0 ? c < 0 : a < b;
}

bool Folder_IsMediaName(std::string_view name) {
  if (name.empty() || name.front() == '.' || IsTempName(name)) return false;
  const auto dot = name.find_last_of('.');
  // Examples: "Clip.MP4" gives "mp4" and is accepted; "clip." (dot last) and "README" (no dot) are
  // refused.
  if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = Lower(c);
  return std::find(std::begin(kMediaExtensions), std::end(kMediaExtensions), ext) !=
         std::end(kMediaExtensions);
}

std::vector<std::string> Paths_ExpandFolders(const std::vector<std::string>& paths,
                                             const std::function<bool()>& keep_going,
                                             std::vector<std::string>* problems,
                                             std::vector<folder_problem>* placed) {
  walker w{keep_going, problems, placed, {}, {}};
  for (const auto& given : paths) {
    if (w.stopped) break;
    std::error_code ec;
    // An empty path, a file, or a path that does not exist (is_directory reports false) passes
    // through unchanged, for later steps to judge.
    if (given.empty() || !fs::is_directory(given, ec)) {
      w.out.push_back(given);
      continue;
    }
    if (!w.Continue()) break;
    std::string folder = given;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::size_t before = w.out.size();
    if (!w.Walk(folder))
      w.Problem(folder, "this folder cannot be read");
    else if (w.out.size() == before && !w.stopped)
      w.Problem(folder, "no media files in this folder");
  }
  return std::move(w.out);
}
