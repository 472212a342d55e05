/*
 * Carries out what os_services asks of the system: starting programs detached or watched, running
 * a helper with a deadline, asking the file manager to show entries, and moving entries into a
 * freedesktop trash. Programs start through a double fork, so the caller never has to reap them. A
 * close-on-exec pipe tells the caller whether exec was reached. OsServices returns the replacement
 * set through OsServices_Set when there is one, else a system_os_services built on the system
 * launcher. Trashing uses the home trash when it lies on the entry's file system, else a per-user
 * trash at the top of the entry's mount.
 */
#include "foundation/platform/os_platform.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <exception>

#include "foundation/platform/process.h"

namespace {

system_os_services& SystemServices() {
  static system_os_services services(OsLauncher_System());
  return services;
}

// Set only through OsServices_Set; nullptr means the system services are used.
os_services* g_services = nullptr;

// Writes the whole buffer, retrying after signals; used between fork and exec as well.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // A short write advances the pointer and loops, so a partial write is finished rather than
    // reported as failure.
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Child side after fork: standard streams on /dev/null, default signal state, then exec.
// Only async-signal-safe calls; the errno of a failure goes to err_fd.
[[noreturn]] void ExecChild(const std::string& exe, char* const* argv, const char* folder,
                            int err_fd) {
  // A failed open leaves the inherited standard streams as they are instead of aborting the start.
  const int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    if (null_fd > 2) ::close(null_fd);
  }
  // An ignored SIGPIPE and a blocked signal mask would both survive execv, so they are reset
  // before the program starts.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &dfl, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (folder != nullptr && ::chdir(folder) != 0) {
    const int e = errno;
    WriteAll(err_fd, &e, sizeof e);
    ::_exit(127);
  }
  ::execv(exe.c_str(), argv);
  // execv returns only on failure; the errno goes to the parent through the pipe, which makes
  // ExecSucceeded see data and report false.
  const int e = errno;
  WriteAll(err_fd, &e, sizeof e);
  ::_exit(127);
}

int WaitChild(pid_t pid) {
  int status = 0;
  // Retries after signal interruptions; any other error gives -1, which Start treats as a failure.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Reads the exec error report; true when the child reached exec (the pipe closed empty).
bool ExecSucceeded(int read_fd) {
  int err = 0;
  ssize_t n;
  do {
    n = ::read(read_fd, &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::close(read_fd);
  // End of file (0) means every write end closed without a report, because the grandchild's end
  // closed on a successful exec; a report or a read error gives false.
  return n == 0;
}

// Built before fork, so the child only hands prepared pointers to execv and copies nothing itself.
struct c_argv {
  std::vector<std::string> storage;
  std::vector<char*> ptrs;
  explicit c_argv(const std::vector<std::string>& argv) : storage(argv) {
    for (auto& s : storage) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
  }
};

// Starts the program from an intermediate child in a session of its own, so that the program
// is adopted by init and never becomes our zombie. The intermediate child watches it for
// `watch_ms` (0: not at all), then leaves; its exit status tells the result: 0 started (or
// still running), 1 failed. False also when the program could not be executed.
bool Start(const std::vector<std::string>& argv, const std::string& folder, int watch_ms) {
  if (argv.empty()) return false;
  const std::string exe = Platform_FindProgram(argv[0]);
  if (exe.empty()) return false;
  c_argv args(argv);
  const char* dir = folder.empty() ? nullptr : folder.c_str();
  int fds[2];
  // O_CLOEXEC is what makes a successful exec close the grandchild's write end without a report.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    ::close(fds[0]);
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
      const int e = errno;
      WriteAll(fds[1], &e, sizeof e);
      ::_exit(1);
    }
    if (grandchild == 0) ExecChild(exe, args.ptrs.data(), dir, fds[1]);
    ::close(fds[1]);
    // Polls every 20 ms; with watch_ms 1500 that is at most 75 checks. If the program exits within
    // the window, the exit code decides: 0 is success and anything else, including death by
    // signal, is failure.
    for (int waited = 0; waited < watch_ms; waited += 20) {
      int status = 0;
      const pid_t r = ::waitpid(grandchild, &status, WNOHANG);
      if (r == grandchild) ::_exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
      // Any waitpid error other than EINTR stops the watch and counts as started.
      if (r < 0 && errno != EINTR) ::_exit(0);
      struct timespec pause {
        0, 20 * 1000 * 1000
      };
      ::nanosleep(&pause, nullptr);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  // Closed empty once the program runs (or the intermediate child failed before forking it).
  const bool started = ExecSucceeded(fds[0]);
  // Reaps the intermediate child, whose status carries the outcome of the watch.
  const int status = WaitChild(pid);
  return started && status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class system_launcher final : public os_launcher {
 public:
  bool StartDetached(const std::vector<std::string>& argv, const std::string& folder) override {
    return Start(argv, folder, 0);
  }

  bool StartWatched(const std::vector<std::string>& argv, const std::string& folder,
                    int watch_ms) override {
    return Start(argv, folder, watch_ms);
  }

  // Returns the exit code 0..127, -1 when the program was not found or could not start, and -2 on
  // timeout or when the status is 128 or above.
  int RunAndWait(const std::vector<std::string>& argv, int timeout_ms) override {
    if (argv.empty()) return -1;
    const std::string exe = Platform_FindProgram(argv[0]);
    if (exe.empty()) return -1;
    child_process child;
    try {
      child.Start(exe, std::vector<std::string>(argv.begin() + 1, argv.end()));
    } catch (const std::exception&) {
      return -1;
    }
    // The remaining time is computed anew on each turn, so output arriving repeatedly cannot
    // stretch the wait beyond timeout_ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char discard[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      const auto r = child.Wait(static_cast<int>(left.count()));
      if (r == child_process::wait_result::exited) {
        const int status = child.ExitStatus();
        return status >= 0 && status < 128 ? status : -2;
      }
      // Output is read into a scratch buffer and thrown away; only the exit code matters.
      if (r == child_process::wait_result::output) child.Read(discard, sizeof discard);
    }
    // On timeout the child is terminated, and the result is -2, the same as for a failed status.
    child.Terminate();
    return -2;
  }
};

// Slash stays unescaped so the result remains a path inside a file URI.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

// Every other byte becomes %XX, byte by byte, so multibyte UTF-8 is escaped per byte: "/a b" gives
// "/a%20b", and "é" (C3 A9) gives "%C3%A9".
std::string UriEscape(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Absolute form of a path without "." or ".." parts and without a trailing "/".
std::string AbsolutePath(const std::string& path) {
  std::string abs = path;
  // A relative path is resolved against the working folder; when getcwd fails the result is empty,
  // which callers treat as failure.
  if (abs.empty() || abs[0] != '/') {
    std::string cwd(4096, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return {};
    cwd.resize(cwd.find('\0'));
    abs = cwd + "/" + abs;
  }
  std::vector<std::string> parts;
  size_t i = 0;
  // Parts are resolved lexically, without following links: with working folder "/home/u",
  // "x/../y/./z/" gives "/home/u/y/z", and ".." at the root stays at the root, so "/.." gives "/".
  while (i < abs.size()) {
    const size_t j = abs.find('/', i);
    const std::string part = abs.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (j == std::string::npos) break;
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// Expects the output of AbsolutePath: "/a/b" gives "/a", and "/a" gives "/".
std::string ParentOf(const std::string& abs) {
  const size_t slash = abs.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : abs.substr(0, slash);
}

bool MakeDir(const std::string& path) {
  // Mode 0700 keeps new trash folders private to the user; an existing entry counts only when
  // lstat shows a real folder, so a link to a folder fails.
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  struct stat st {};
  return errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Left-pads with zeros up to width: value 7 with width 2 gives "07".
void AppendPadded(std::string& out, int value, int width) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  for (int n = static_cast<int>(r.ptr - buf); n < width; ++n) out += '0';
  out.append(buf, r.ptr);
}

// Local time in the form YYYY-MM-DDTHH:MM:SS, as the DeletionDate line of a .trashinfo expects.
std::string DeletionDate() {
  const time_t now = ::time(nullptr);
  struct tm t {};
  ::localtime_r(&now, &t);
  std::string out;
  AppendPadded(out, t.tm_year + 1900, 4);
  out += '-';
  AppendPadded(out, t.tm_mon + 1, 2);
  out += '-';
  AppendPadded(out, t.tm_mday, 2);
  out += 'T';
  AppendPadded(out, t.tm_hour, 2);
  out += ':';
  AppendPadded(out, t.tm_min, 2);
  out += ':';
  AppendPadded(out, t.tm_sec, 2);
  return out;
}

// Puts `abs` into the trash folder `trash`; info_path is what the .trashinfo records.
bool TrashInto(const std::string& trash, const std::string& abs, const std::string& info_path) {
  if (!MakeDir(trash) || !MakeDir(trash + "/files") || !MakeDir(trash + "/info")) return false;
  const std::string name = abs.substr(abs.rfind('/') + 1);
  const std::string info_text =
      "[Trash Info]\nPath=" + UriEscape(info_path) + "\nDeletionDate=" + DeletionDate() + "\n";
  // Tries "name", then "name.2", "name.3" and so on up to "name.99999"; when every candidate is
  // taken, the result is false.
  for (int n = 1; n < 100000; ++n) {
    std::string candidate = name;
    if (n > 1) {
      char buf[16];
      const auto r = std::to_chars(buf, buf + sizeof buf, n);
      candidate += "." + std::string(buf, r.ptr);
    }
    const std::string info = trash + "/info/" + candidate + ".trashinfo";
    const std::string target = trash + "/files/" + candidate;
    // The exclusive creation of the info file reserves the name.
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    struct stat st {};
    // A file already in files/ without an info file still occupies the name, so the reservation is
    // dropped and the next candidate tried.
    if (::lstat(target.c_str(), &st) == 0) {
      ::close(fd);
      ::unlink(info.c_str());
      continue;
    }
    // The info file is written and flushed before the move, so a trashed entry never lacks its
    // record; if the move fails, the record is removed again.
    const bool written = WriteAll(fd, info_text.data(), info_text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(abs.c_str(), target.c_str()) != 0) {
      ::unlink(info.c_str());
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace

os_services& OsServices() {
  // A replacement set by OsServices_Set takes precedence; setting nullptr returns to the system
  // services.
  return g_services != nullptr ? *g_services : SystemServices();
}

void OsServices_Set(os_services* services) {
  g_services = services;
}

os_launcher& OsLauncher_System() {
  static system_launcher launcher;
  return launcher;
}

std::string Platform_FileUri(const std::string& path) {
  return "file://" + UriEscape(path);
}

std::string Platform_FindProgram(const std::string& name) {
  // A bare name is searched on PATH; a name containing "/" must be a regular file this process may
  // execute, following links.
  if (name.find('/') == std::string::npos) return Process_FindOnPath(name);
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(name.c_str(), X_OK) == 0
             ? name
             : "";
}

std::string Platform_Home() {
  const char* home = std::getenv("HOME");
  // Only an absolute HOME is used; trailing slashes are dropped, but "/" alone is kept. Otherwise
  // the password entry decides, else the result is empty.
  if (home != nullptr && home[0] == '/') {
    std::string h = home;
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    return h;
  }
  struct passwd pw {};
  struct passwd* result = nullptr;
  std::string buf(16384, '\0');
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
      pw.pw_dir != nullptr)
    return pw.pw_dir;
  return {};
}

std::string Platform_DataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored; without any home folder the result is empty, and
  // Platform_Trash then goes straight to the mount trash.
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const std::string home = Platform_Home();
  return home.empty() ? "" : home + "/.local/share";
}

bool Platform_Trash(const std::string& path, const std::string& data_home) {
  const std::string abs = AbsolutePath(path);
  struct stat entry {};
  // The root itself is refused; lstat means a symbolic link is trashed itself, not its target, and
  // a dangling link still counts as present.
  if (abs.empty() || abs == "/" || ::lstat(abs.c_str(), &entry) != 0) return false;
  const std::string parent = ParentOf(abs);
  struct stat parent_st {};
  if (::stat(parent.c_str(), &parent_st) != 0) return false;

  // The home trash serves the file system it lies on; rename cannot cross file systems.
  if (!data_home.empty()) {
    struct stat home_st {};
    if (::stat(data_home.c_str(), &home_st) != 0) {
      // Creates each missing level in turn: "/h/u/.local/share" makes "/h", "/h/u", "/h/u/.local"
      // and then "/h/u/.local/share", ignoring failures until the stat below.
      for (size_t i = 1; i <= data_home.size(); ++i)
        if (i == data_home.size() || data_home[i] == '/') MakeDir(data_home.substr(0, i));
    }
    if (::stat(data_home.c_str(), &home_st) == 0 && home_st.st_dev == parent_st.st_dev)
      return TrashInto(data_home + "/Trash", abs, abs);
  }

  // Otherwise the trash at the top of the entry's own mount, recording a relative path.
  std::string top = parent;
  // Walks upward while the device number stays the same; the last folder on the entry's device is
  // the mount top.
  while (top != "/") {
    const std::string up = ParentOf(top);
    struct stat up_st {};
    if (::stat(up.c_str(), &up_st) != 0 || up_st.st_dev != parent_st.st_dev) break;
    top = up;
  }
  char uid[16];
  const auto r = std::to_chars(uid, uid + sizeof uid, ::getuid());
  // With top "/mnt/d" and uid 1000, the trash is "/mnt/d/.Trash-1000", and "/mnt/d/x/f" is
  // recorded as "x/f".
  const std::string trash = (top == "/" ? "" : top) + "/.Trash-" + std::string(uid, r.ptr);
  const std::string relative = abs.substr(top == "/" ? 1 : top.size() + 1);
  return TrashInto(trash, abs, relative);
}

bool system_os_services::OpenDocument(const std::string& target) {
  if (target.empty()) return false;
  // A relative name beginning with "-" would be taken for an option.
  const std::string arg = target[0] == '-' ? "./" + target : target;
  // xdg-open ends at once with a non-zero status when no program is set up for the target.
  constexpr int kWatchMs = 1500;
  // A watched start lets the nonzero exit of xdg-open within 1.5 s turn into false, which
  // ShowFolder and ShowItem rely on as their final fallback.
  return launcher_.StartWatched({"xdg-open", arg}, "", kWatchMs);
}

bool system_os_services::RunProgram(const std::string& program,
                                    const std::vector<std::string>& args,
                                    const std::string& folder) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  return launcher_.StartDetached(argv, folder);
}

bool system_os_services::CallFileManager(const char* method, const std::string& path) {
  const std::string uri = Platform_FileUri(AbsolutePath(path));
  const std::string member = std::string("org.freedesktop.FileManager1.") + method;
  constexpr int kTimeoutMs = 5000;
  // The escaped address holds no quote, so it can sit in a quoted variant text as it is.
  int rc = launcher_.RunAndWait(
      {"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
       "/org/freedesktop/FileManager1", "--method", member, "['" + uri + "']", "''"},
      kTimeoutMs);
  // -1 means gdbus could not be found or started, so dbus-send is tried; a timeout (-2) or a call
  // error does not fall back.
  if (rc == -1) {
    rc = launcher_.RunAndWait(
        {"dbus-send", "--session", "--print-reply", "--reply-timeout=4000",
         "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", member,
         "array:string:" + uri, "string:"},
        kTimeoutMs);
  }
  return rc == 0;
}

bool system_os_services::ShowFolder(const std::string& folder) {
  if (folder.empty()) return false;
  return CallFileManager("ShowFolders", folder) || OpenDocument(folder);
}

bool system_os_services::ShowItem(const std::string& path) {
  if (path.empty()) return false;
  // The folder fallback uses the parent of the absolute path, so an entry that no longer exists
  // still opens its folder.
  return CallFileManager("ShowItems", path) || OpenDocument(ParentOf(AbsolutePath(path)));
}

bool system_os_services::MoveToTrash(const std::string& path) {
  return Platform_Trash(path, Platform_DataHome());
}

bool system_os_services::PowerOff() {
  // systemctl answers at once: 0 when the power-off was scheduled, otherwise it was refused
  // (no permission, no system manager).
  constexpr int kTimeoutMs = 20000;
  // The generous timeout only bounds the wait; the result is true only for exit code 0.
  return launcher_.RunAndWait({"systemctl", "poweroff"}, kTimeoutMs) == 0;
}
