/*
 * Provides the program's file, folder, path and command-line helpers on a POSIX system. Loading
 * reads a whole regular file into memory. Saving writes a randomly named temporary file in the
 * target's folder, flushes it, renames it over the target and flushes the folder. The parameter
 * list comes from /proc/self/cmdline until Param_Init replaces it, and Param_Get splits
 * "/key=value" options from plain values. Special folders come from the XDG settings and the home
 * folder, and shell actions go to OsServices().
 */
#include "foundation/os_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "foundation/kest_errors.h"
#include "foundation/platform/file_ops.h"
#include "foundation/platform/os_platform.h"
#include "foundation/platform/process.h"
#include "foundation/string_utils.h"

namespace {

constexpr const char* kSourceFile = "os_utils.cpp";

// Uses lstat, so a dangling symbolic link still counts as an existing entry; an empty path never
// does.
bool EntryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// Position of the extension's "." in path, or npos; a name's leading "." starts
// no extension.
size_t ExtensionDot(const std::string& path) {
  // Example: "/a/b.c/file" has its last "." in the folder part, before name_start, so it has no
  // extension; "/a/.bashrc" has none either, and "/a/x.tar.gz" gives the dot before "gz".
  const size_t name_start = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  const size_t dot = path.rfind('.');
  return dot != std::string::npos && dot > name_start ? dot : std::string::npos;
}

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Returns empty rather than failing for an empty path, a missing file or path part, anything that
// is not a regular file, an empty file, a file of kFileLoadLimit bytes or more, or a file that
// shrinks during the read. Other open, stat and read failures throw std::system_error.
std::string LoadBody(const std::string& path) {
  if (path.empty()) return {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    ThrowErrno("cannot open " + path);
  }
  // Closes the descriptor on every return and throw below.
  struct fd_closer {
    int fd;
    ~fd_closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) ThrowErrno("cannot query " + path);
  if (!S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size >= kFileLoadLimit) return {};
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      // A read interrupted by a signal is tried again rather than reported.
      if (errno == EINTR) continue;
      ThrowErrno("cannot read " + path);
    }
    if (n == 0) return {};  // the file shrank while being read
    done += static_cast<size_t>(n);
  }
  return text;
}

std::string TempSuffix() {
  // Seeded once per process from random_device; repeated names are handled by O_EXCL in
  // SaveBufBody.
  static std::mt19937 rng(std::random_device{}());
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  // sizeof kChars - 1 leaves out the terminating null, so each of the eight characters is one of
  // the 36 letters and digits.
  for (int i = 0; i < 8; ++i) s += kChars[rng() % (sizeof kChars - 1)];
  return s;
}

// Returns false without writing when the folder cannot be created, the length is 0 or less, or the
// path ends in "/"; failures to create, write, flush, close or rename throw.
bool SaveBufBody(const std::string& path, const void* data, std::int64_t length) {
  std::string target = path;
  // Saving through a symbolic link replaces the file it points to and keeps the
  // link.
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // When realpath fails, as for a dangling link, the link path itself stays the target and the
    // rename replaces the link.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  // Folder_Force runs before the length check, so a call that returns false for length 0 may still
  // have created the folder.
  const std::string folder = FolderPart(target);
  if (!folder.empty() && !Folder_Force(folder)) return false;
  if (length <= 0) return false;
  const std::string name = target.substr(folder.size());
  if (name.empty()) return false;

  std::string temp;
  int fd = -1;
  // O_EXCL makes the open fail with EEXIST when the name is taken, so up to 100 random names are
  // tried; any other error stops at once. The leading "." keeps the temporary file out of plain
  // listings.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = folder + "." + name + "." + TempSuffix() + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) ThrowErrno("cannot create " + temp);
  }
  if (fd < 0) ThrowErrno("cannot create a temporary file in " + folder);

  // Until the rename succeeded the temporary file goes away on every way out.
  struct temp_guard {
    // Refers to temp, which lives longer than the guard.
    const std::string& path;
    int fd;
    bool keep = false;
    ~temp_guard() {
      if (fd >= 0) ::close(fd);
      if (!keep) ::unlink(path.c_str());
    }
  } guard{temp, fd};

  // The new file takes the old regular file's permission bits plus owner write; for a new target,
  // the mode is whatever open gave 0666 under the umask.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
    ::fchmod(fd, (old.st_mode & 07777) | S_IWUSR);

  const platform_file_calls& files = Platform_FileCalls();
  const char* p = static_cast<const char*>(data);
  auto left = static_cast<std::uint64_t>(length);
  // A short write moves p forward and writes the rest; EINTR is retried.
  while (left > 0) {
    const ssize_t n = files.write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("cannot write " + temp);
    }
    p += n;
    left -= static_cast<std::uint64_t>(n);
  }
  // The data is flushed before the rename, so the name never points at content that is not yet on
  // disk.
  if (files.fsync(fd) != 0) ThrowErrno("cannot flush " + temp);
  // The descriptor is taken from the guard before close, so the guard does not close it a second
  // time after a failed close; the temporary file is still unlinked.
  const int closing = guard.fd;
  guard.fd = -1;
  if (::close(closing) != 0) ThrowErrno("cannot close " + temp);
  if (files.rename(temp.c_str(), target.c_str(), 0) != 0) ThrowErrno("cannot replace " + target);
  // After the rename the temporary name no longer holds the data, so keep stops the guard from
  // unlinking that name.
  guard.keep = true;

  // Make the new directory entry itself durable.
  const int dir_fd =
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened or flushed does not fail the save, which has already taken
  // effect.
  if (dir_fd >= 0) {
    files.fsync(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

// Called only from catch blocks; passes false, the function's name and this file's name to
// ReportError.
void ReportSilently(std::string_view fn) {
  std::string message;
  ReportError(false, fn, kSourceFile, message, "");
}

// Filled at most once, on the first call, and only when the list is still empty, from the
// NUL-separated /proc/self/cmdline. Example: "a\0b\0" gives "a" and "b", and the trailing NUL adds
// no empty entry.
std::vector<std::string>& ParamList() {
  static std::vector<std::string> list;
  static bool filled = false;
  if (!filled) {
    filled = true;
    if (list.empty()) {
      const std::string cmdline = LoadBody("/proc/self/cmdline");
      size_t i = 0;
      while (i < cmdline.size()) {
        const size_t z = cmdline.find('\0', i);
        list.push_back(cmdline.substr(i, z == std::string::npos ? std::string::npos : z - i));
        if (z == std::string::npos) break;
        i = z + 1;
      }
    }
  }
  return list;
}

bool IsNameChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// An absolute path also begins with "/": a second "/" before any "=" or an
// existing entry of that name makes the parameter a path, not an option.
bool IsOption(const std::string& param) {
  // Example: "/v" and "/out=/tmp/x" are options unless an entry of that name exists, while
  // "/tmp/x" is not one, because its second "/" comes before any "=".
  if (param.empty() || param[0] != '/') return false;
  const size_t eq = param.find('=');
  const size_t slash = param.find('/', 1);
  if (slash != std::string::npos && (eq == std::string::npos || slash < eq)) return false;
  return !EntryExists(param);
}

}  // namespace

std::string Errno_Text(int err) {
  return std::error_code(err, std::generic_category()).message();
}

// An empty string stays empty, so it never becomes the root "/".
std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

// Keeps the trailing "/": "/a/b" gives "/a/", and a name without "/" gives empty.
std::string FolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Files

std::string File_Load(const std::string& path, bool handle_errors) {
  // With handle_errors, a thrown error is reported and gives an empty text, the same as a missing
  // file.
  try {
    return LoadBody(path);
  } catch (...) {
    if (!handle_errors) throw;
    ReportSilently("File_Load");
    return {};
  }
}

bool File_Save(const std::string& path, std::string_view text, bool handle_errors) {
  try {
    if (path.empty()) return false;
    // An empty text deletes the file instead of writing it, and the result is true only when the
    // unlink succeeded. File_SaveBuf gets handle_errors true, so its errors are reported there and
    // come back as false.
    if (text.empty()) return ::unlink(path.c_str()) == 0;
    return File_SaveBuf(path, text.data(), static_cast<std::int64_t>(text.size()), true);
  } catch (...) {
    if (!handle_errors) throw;
    ReportSilently("File_Save");
    return false;
  }
}

bool File_SaveBuf(const std::string& path, const void* data, std::int64_t length,
                  bool handle_errors) {
  try {
    // A positive length needs data; length 0 goes on, and SaveBufBody returns false for it.
    if (path.empty() || (length > 0 && data == nullptr)) return false;
    return SaveBufBody(path, data, length);
  } catch (...) {
    if (!handle_errors) throw;
    ReportSilently("File_Save");
    return false;
  }
}

std::int64_t File_Size(const std::string& path) {
  struct stat st {};
  // Gives 0 for a folder, a missing entry or an empty path, so 0 cannot tell an empty file from
  // none.
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return st.st_size;
}

// Example: ("/a/b.txt", "md") and ("/a/b", ".md") both give "/a/b.md"; an empty ext removes the
// extension.
std::string File_ChangeExt(const std::string& path, std::string_view ext) {
  const size_t dot = ExtensionDot(path);
  std::string out = dot == std::string::npos ? path : path.substr(0, dot);
  if (!ext.empty() && ext[0] != '.') out += '.';
  out += ext;
  return out;
}

// Example: with "/a/b.txt" and "/a/b_2.txt" taken, this returns "/a/b_3.txt"; the loop has no
// bound and runs until a free name turns up.
std::string File_UniqueName(const std::string& path) {
  if (!EntryExists(path)) return path;
  const size_t dot = ExtensionDot(path);
  const std::string base = dot == std::string::npos ? path : path.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot);
  for (std::uint64_t n = 2;; ++n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    std::string candidate = base + "_" + std::string(buf, r.ptr) + ext;
    if (!EntryExists(candidate)) return candidate;
  }
}

bool File_Recycle(const std::string& path, bool permanent) {
  const std::string p = Str_Trim(path);
  // An empty path counts as done and a missing entry as failure; permanent removes a folder
  // together with its contents.
  if (p.empty()) return true;
  if (!EntryExists(p)) return false;
  if (!permanent) return OsServices().MoveToTrash(p);
  std::error_code ec;
  std::filesystem::remove_all(p, ec);
  return !ec && !EntryExists(p);
}

bool Str_HasNonAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 128) return true;
  return false;
}

// Returns the path unchanged, so Path_Safe gives back every path as it is.
std::string Path_Short(const std::string& path) {
  return path;
}

std::string Path_Safe(const std::string& path) {
  return Str_HasNonAscii(path) ? Path_Short(path) : path;
}

// Folders

bool Folder_Exists(const std::string& path) {
  try {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  } catch (...) {
    ReportSilently("Folder_Exists");
    return false;
  }
}

bool Folder_IsWritable(const std::string& path) {
  // Adding entries to a folder needs both write and search permission.
  return Folder_Exists(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool Folder_Force(const std::string& path) {
  try {
    if (path.empty()) return false;
    if (Folder_Exists(path)) return true;
    std::error_code ec;
    // The error code is not looked at; success is judged by the folder existing afterwards.
    std::filesystem::create_directories(path, ec);
    return Folder_Exists(path);
  } catch (...) {
    ReportSilently("Folder_Force");
    return false;
  }
}

std::string Path_Root(const std::string& path) {
  const std::string p = Str_Trim(path);
  return !p.empty() && p[0] == '/' ? "/" : "";
}

// Only absolute paths have a parent here, so a relative path gives empty. Example: "/a/b/" and
// "/a/b" give "/a/", "/a" gives "/", and "/" gives "/" with keep_root or empty without.
std::string Path_Parent(const std::string& path, bool keep_root) {
  const std::string p = Str_Trim(path);
  const std::string root = Path_Root(p);
  if (root.empty()) return {};
  if (p.size() <= root.size()) return keep_root ? root : "";
  size_t end = p.size();
  if (p[end - 1] == '/') --end;
  const size_t slash = p.rfind('/', end - 1);
  if (slash == std::string::npos || slash + 1 <= root.size()) return root;
  return p.substr(0, slash + 1);
}

// Walks up the parents until one exists; a relative path, or one with no existing parent, falls
// back to the Documents folder.
std::string Folder_Existing(const std::string& path) {
  if (Folder_Exists(path)) return path;
  std::string current = path;
  for (;;) {
    const std::string parent = Path_Parent(current, true);
    if (parent.empty() || parent == current) break;
    if (Folder_Exists(parent)) return parent;
    current = parent;
  }
  return SysFolder_Documents();
}

// Tries the trimmed preferred path, then the fallback, then Documents, and adds a trailing "/".
// Without create, a missing folder becomes its nearest existing parent; the result is empty when
// the final folder still does not exist.
std::string Folder_Resolve(const std::string& preferred, const std::string& fallback, bool create) {
  std::string result = Str_Trim(preferred);
  if (result.empty()) result = Str_Trim(fallback);
  if (result.empty()) result = SysFolder_Documents();
  if (result.empty()) return {};
  result = WithSlash(result);
  if (!Folder_Exists(result)) {
    if (create)
      Folder_Force(result);
    else
      result = WithSlash(Folder_Existing(result));
  }
  return Folder_Exists(result) ? result : "";
}

// Special folders

namespace {

std::string ConfigHome(const std::string& home) {
  // XDG_CONFIG_HOME counts only when it is an absolute path; otherwise home + "/.config", or empty
  // when there is no home.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  return home.empty() ? "" : home + "/.config";
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: "$HOME/..." or an absolute path, in
// double quotes.
std::string UserDirsDocuments(const std::string& home) {
  const std::string text = File_Load(ConfigHome(home) + "/user-dirs.dirs");
  size_t i = 0;
  while (i < text.size()) {
    size_t eol = text.find('\n', i);
    if (eol == std::string::npos) eol = text.size();
    const std::string line = Str_Trim(std::string_view(text).substr(i, eol - i));
    i = eol + 1;
    // Only the first XDG_DOCUMENTS_DIR line counts. Example: XDG_DOCUMENTS_DIR="$HOME/Docs" with
    // home "/home/u" gives "/home/u/Docs", and a relative value is placed under home.
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    if (line.compare(0, kKey.size(), kKey) != 0) continue;
    std::string value = line.substr(kKey.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0)
      value = home + value.substr(5);
    else if (value.empty() || value[0] != '/')
      value = home + "/" + value;
    return value;
  }
  return {};
}

}  // namespace

// kFolderAppData gives the configuration folder. kFolderDocuments tries the user-dirs entry if
// that folder exists, then home + "/Documents", then home itself. Any other code, or Documents
// with no home, gives empty.
std::string SysFolder_Shell(int code) {
  try {
    const std::string home = Platform_Home();
    if (code == kFolderAppData) return WithSlash(ConfigHome(home));
    if (code != kFolderDocuments || home.empty()) return {};
    const std::string docs = UserDirsDocuments(home);
    if (!docs.empty() && Folder_Exists(docs)) return WithSlash(docs);
    if (Folder_Exists(home + "/Documents")) return home + "/Documents/";
    return WithSlash(home);
  } catch (...) {
    ReportSilently("SysFolder_Shell");
    return {};
  }
}

std::string SysFolder_Documents() {
  return SysFolder_Shell(kFolderDocuments);
}

std::string SysFolder_AppData() {
  return SysFolder_Shell(kFolderAppData);
}

// A link text of 4096 bytes or more counts as failed, and the first command-line parameter is used
// instead.
std::string Program_Path() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n > 0 && static_cast<size_t>(n) < buf.size()) return buf.substr(0, static_cast<size_t>(n));
  return ParamList().empty() ? "" : ParamList()[0];
}

std::string Program_Folder() {
  return FolderPart(Program_Path());
}

// Shell and file manager

bool Shell_Run(const std::string& file, const std::string& parameters, const std::string& folder,
               bool /*minimized*/) {
  if (file.empty()) return false;
  // Without parameters the file is opened with the program set up for it; with parameters it is
  // run as a program, with the text split into arguments by Cmd_SplitArgs.
  if (Str_Trim(parameters).empty()) return OsServices().OpenDocument(file);
  return OsServices().RunProgram(file, Cmd_SplitArgs(parameters), folder);
}

bool Shell_Open(const std::string& file) {
  if (file.empty()) return false;
  return Shell_Run(file, "", "", false);
}

bool Explorer_Open(const std::string& folder) {
  const std::string f = Str_Trim(folder);
  return !f.empty() && OsServices().ShowFolder(f);
}

bool Explorer_Select(const std::string& path) {
  const std::string p = Str_Trim(path);
  if (p.empty()) return false;
  // An existing entry is shown selected; a missing one opens its folder instead, which for a name
  // without "/" is empty and gives false.
  if (EntryExists(p)) return OsServices().ShowItem(p);
  return Explorer_Open(FolderPart(p));
}

std::string Shell_NoProgramText(std::string_view target) {
  return "No program is set up on this computer to open \"" + std::string(target) + "\".";
}

std::string Shortcut_Resolve(const std::string& path) {
  struct stat st {};
  // A path that is not a link comes back unchanged; a link that resolves gives its full target
  // with every link followed.
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string target = real;
    std::free(real);
    return target;
  }
  // A dangling link: follow the chain as far as it goes, so the caller names
  // the missing target.
  std::string current = path;
  // At most 40 hops, so a loop of links ends; a relative link text is read against the folder of
  // the link that holds it.
  for (int hops = 0; hops < 40; ++hops) {
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string link(4096, '\0');
    const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) break;
    link.resize(static_cast<size_t>(n));
    current = link[0] == '/' ? link : FolderPart(current) + link;
  }
  return current;
}

// Command line

void Param_Init(int argc, const char* const* argv) {
  // ParamList() may load /proc/self/cmdline on its first call here, but the list is cleared before
  // argv is copied; a null argv entry becomes an empty parameter.
  auto& list = ParamList();
  list.clear();
  for (int i = 0; i < argc; ++i) list.emplace_back(argv[i] != nullptr ? argv[i] : "");
}

int Param_Count() {
  return static_cast<int>(ParamList().size());
}

// The key ends at the first character that is not a letter, digit or "_", and without a following
// "=" the value stays empty. Example: "/out = \"x y\"" gives key "out" and value "x y", and a
// parameter that is not an option gives an empty key and the whole text as value.
bool Param_Get(int index, std::string& key, std::string& value) {
  const auto& list = ParamList();
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
  const std::string& param = list[static_cast<size_t>(index)];
  key.clear();
  value.clear();
  if (!IsOption(param)) {
    value = param;
    return true;
  }
  size_t i = 1;
  while (i < param.size() && IsNameChar(param[i])) ++i;
  key = param.substr(1, i - 1);
  auto skip_blanks = [&] {
    while (i < param.size() && (param[i] == ' ' || param[i] == '\t')) ++i;
  };
  skip_blanks();
  if (i >= param.size() || param[i] != '=') return true;
  ++i;
  skip_blanks();
  if (i < param.size() && param[i] == '"') {
    const size_t close = param.find('"', i + 1);
    // Without a closing quote the value runs to the end of the text.
    value = param.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
  } else {
    value = param.substr(i);
  }
  return true;
}

bool System_Shutdown() {
  return OsServices().PowerOff();
}
