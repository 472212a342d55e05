#include "workflow/output_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "foundation/platform/file_ops.h"

namespace {

// Longest file name (one path component) in bytes that Linux file systems take.
constexpr std::size_t kMaxNameBytes = 255;

// Length of at most `max` bytes of `text` that does not end inside a UTF-8 sequence.
std::size_t Utf8Prefix(const std::string& text, std::size_t max) {
  if (text.size() <= max) return text.size();
  std::size_t len = max;
  // Step back over at most three continuation bytes to the start of the cut character.
  for (int i = 0; i < 3 && len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80; ++i)
    --len;
  return len;
}

// The k-th candidate for path: k = 1 is the path itself, then folder/base_k.ext. A name that
// would be too long for the file system (an input name near the limit, with a longer
// extension or a number) gets its base shortened so that extension and number still fit.
std::string Candidate(const std::string& path, int k) {
  std::size_t slash = path.find_last_of('/');
  std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < name_start) dot = path.size();
  std::string suffix;
  if (k > 1) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, k);
    suffix = "_" + std::string(buf, end);
  }
  suffix += path.substr(dot);
  std::string base = path.substr(name_start, dot - name_start);
  if (base.size() + suffix.size() > kMaxNameBytes && suffix.size() < kMaxNameBytes)
    base.resize(Utf8Prefix(base, kMaxNameBytes - suffix.size()));
  return path.substr(0, name_start) + base + suffix;
}

constexpr int kMaxTries = 100000;

}  // namespace

std::string Output_UniqueName(const std::string& path, const std::set<std::string>* also_taken) {
  for (int k = 1; k < kMaxTries; ++k) {
    std::string c = Candidate(path, k);
    if (!Platform_PathTaken(c) && !(also_taken && also_taken->count(c))) return c;
  }
  return path;
}

std::string Output_ReserveTemp(const std::string& path) {
  for (int k = 1; k < kMaxTries; ++k) {
    std::string c = Candidate(path, k);
    if (Platform_PathTaken(c)) continue;
    const int err = Platform_CreateExclusive(c);
    if (err == 0) return c;
    if (err != EEXIST) return {};
  }
  return {};
}

std::string Output_MoveNoReplace(const std::string& temp, const std::string& target) {
  if (temp == target) return target;
  for (int k = 1; k < kMaxTries; ++k) {
    std::string c = Candidate(target, k);
    if (Platform_PathTaken(c)) continue;
    const int err = Platform_RenameNoReplace(temp, c);
    if (err == 0) return c;
    if (err != EEXIST) return {};
  }
  return {};
}

bool Output_Remove(const std::string& path) {
  if (path.empty()) return true;
  return Platform_RemoveFile(path);
}

// ---- claimed temporary files ----

temp_claim::temp_claim(temp_claim&& other) noexcept
    : remove_on_release(other.remove_on_release),
      path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)) {
  other.path_.clear();
  other.remove_on_release = false;
}

temp_claim& temp_claim::operator=(temp_claim&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    remove_on_release = std::exchange(other.remove_on_release, false);
    other.path_.clear();
  }
  return *this;
}

temp_claim::~temp_claim() {
  Release();
}

void temp_claim::Release() {
  if (fd_ >= 0) {
    // Removed while still locked: no other process may take the name in between and lose it.
    if (remove_on_release && !path_.empty()) Platform_RemoveFile(path_);
    ::close(fd_);  // drops the lock
  }
  fd_ = -1;
  path_.clear();
  remove_on_release = false;
}

namespace {

bool SameFile(int fd, const std::string& path) {
  struct stat by_fd {
  }, by_name{};
  return ::fstat(fd, &by_fd) == 0 && ::lstat(path.c_str(), &by_name) == 0 &&
         by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// An unnamed file in `folder`, locked, that can be linked under a name; -1 when the file
// system or the kernel has no unnamed files (or no /proc to link them through).
int LockedUnnamedFile(const std::string& folder) {
#ifdef O_TMPFILE
  if (::access("/proc/self/fd", X_OK) != 0) return -1;
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
#else
  (void)folder;
  return -1;
#endif
}

}  // namespace

temp_claim Output_ClaimTemp(const std::string& path) {
  int unnamed = LockedUnnamedFile(FolderOf(path));
  const std::string proc_name = unnamed >= 0 ? "/proc/self/fd/" + std::to_string(unnamed) : "";
  for (int k = 1; k < kMaxTries; ++k) {
    std::string c = Candidate(path, k);
    if (Platform_PathTaken(c)) continue;
    if (unnamed >= 0) {
      // The name appears already locked: linking fails on a name that is taken.
      if (::linkat(AT_FDCWD, proc_name.c_str(), AT_FDCWD, c.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return temp_claim(std::move(c), unnamed);
      if (errno == EEXIST) continue;
      // Linking unnamed files is not possible here: claim names the plain way.
      ::close(unnamed);
      unnamed = -1;
    }
    const int fd = ::open(c.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    // A file system without locks keeps the file unlocked: the cleaner cannot lock it either,
    // so it stays. Between the create and the lock a cleaner may have taken the file for an
    // orphan and removed it: then this name is not ours any more and the next one is tried.
    ::flock(fd, LOCK_EX);
    if (SameFile(fd, c)) return temp_claim(std::move(c), fd);
    ::close(fd);
  }
  if (unnamed >= 0) ::close(unnamed);
  errno = EEXIST;
  return {};
}

bool Output_IsTempName(std::string_view file_name) {
  constexpr std::string_view prefix = "_flmk_output";
  constexpr std::string_view suffix = ".tmp";
  return file_name.size() >= prefix.size() + suffix.size() &&
         file_name.substr(0, prefix.size()) == prefix &&
         file_name.substr(file_name.size() - suffix.size()) == suffix;
}

std::vector<std::string> Output_RemoveOrphanTemps(const std::string& folder) {
  std::vector<std::string> removed;
  if (folder.empty()) return removed;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return removed;
  const std::string base = folder.back() == '/' ? folder : folder + "/";
  while (const dirent* entry = ::readdir(dir)) {
    if (!Output_IsTempName(entry->d_name)) continue;
    const std::string path = base + entry->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // The lock is taken at once or not at all: a held lock is a running conversion. Under the
    // lock the name cannot change owner (claims link new files only under free names), so the
    // file removed is the one that was found unowned.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        SameFile(fd, path) && ::unlink(path.c_str()) == 0)
      removed.push_back(path);
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}
