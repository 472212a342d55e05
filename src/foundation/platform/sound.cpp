#include "foundation/platform/sound.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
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
    child_ = std::move(child);
    return true;
  }
  return false;
}

void sound_player::Stop() {
  if (child_) child_->Terminate();  // kills and reaps; nothing when it already ended
  child_.reset();
}

bool sound_player::IsPlaying() {
  return child_ && child_->IsRunning();
}

int sound_player::Pid() const {
  return child_ ? child_->Pid() : 0;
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
