#include "foundation/platform/sound.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>

#include "foundation/platform/process.h"

sound_player::sound_player(std::vector<std::string> players) : players_(std::move(players)) {}

sound_player::~sound_player() {
  Stop();
}

bool sound_player::Play(const std::string& file) {
  Stop();
  if (file.empty()) return false;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  for (const std::string& name : players_) {
    const std::string exe = Process_FindOnPath(name);
    if (exe.empty()) continue;
    std::vector<std::string> args;
    if (name == "aplay") args.push_back("-q");  // keeps its pipe quiet
    args.push_back(file);
    auto child = std::make_unique<child_process>();
    try {
      child->Start(exe, args);
    } catch (const std::exception&) {
      continue;  // broken player: try the next one
    }
    const int pid = child->Pid();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      child_ = std::move(child);
    }
    StartWatcher(pid);
    return true;
  }
  return false;
}

void sound_player::Stop() {
  StopWatcher();
  std::lock_guard<std::mutex> lock(mutex_);
  if (child_) child_->Terminate();  // kills and reaps; nothing when it already ended
  child_.reset();
}

bool sound_player::IsPlaying() {
  std::lock_guard<std::mutex> lock(mutex_);
  return child_ && child_->IsRunning();
}

int sound_player::Pid() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return child_ ? child_->Pid() : 0;
}

// Waits until the player ends by itself, then reaps it (through the child object, which waits
// for that process id only), or until Stop wakes it. Without a process descriptor (old
// kernels) it looks every 200 ms.
void sound_player::StartWatcher(int pid) {
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (wake_fd_ < 0) return;  // no watcher: the next Play or Stop reaps the player
  const int pid_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // close-on-exec
  const int wake_fd = wake_fd_;
  try {
    watcher_ = std::thread([this, pid_fd, wake_fd] {
      for (;;) {
        pollfd fds[2] = {{wake_fd, POLLIN, 0}, {pid_fd, POLLIN, 0}};
        const int r = ::poll(fds, pid_fd >= 0 ? 2 : 1, pid_fd >= 0 ? -1 : 200);
        if (r < 0 && errno != EINTR) break;
        if (fds[0].revents != 0) break;  // Stop is waiting for us
        std::lock_guard<std::mutex> lock(mutex_);
        if (!child_ || !child_->IsRunning()) break;  // IsRunning reaps an ended player
      }
      if (pid_fd >= 0) ::close(pid_fd);
    });
  } catch (const std::exception&) {  // no thread: the next Play or Stop reaps the player
    if (pid_fd >= 0) ::close(pid_fd);
    ::close(wake_fd_);
    wake_fd_ = -1;
  }
}

void sound_player::StopWatcher() {
  if (watcher_.joinable()) {
    const std::uint64_t one = 1;
    while (::write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    watcher_.join();
  }
  if (wake_fd_ >= 0) ::close(wake_fd_);
  wake_fd_ = -1;
}

sound_player& Sound_Player() {
  static sound_player player;
  return player;
}

void Platform_SoundPlay(const std::string& file) {
  Sound_Player().Play(file);
}

namespace {

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> ThemeNames(const std::string& root) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(root.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && name != "freedesktop") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  names.insert(names.begin(), "freedesktop");
  return names;
}

}  // namespace

std::string Platform_SoundThemeFile(std::string_view event, const std::string& root) {
  if (event.empty() || root.empty()) return {};
  for (const std::string& theme : ThemeNames(root)) {
    for (const char* ext : {".oga", ".ogg", ".wav"}) {
      std::string path = root + "/" + theme + "/stereo/" + std::string(event) + ext;
      if (IsFile(path)) return path;
    }
  }
  return {};
}
