#pragma once
// Sound files played by an outside player (pw-play, paplay or aplay), never waited for: a new
// sound ends the one still playing, an empty name stops it, and a machine without a player
// simply stays silent. A player that ends by itself is reaped at once by a small watcher
// thread that waits on that one process only, so no zombie is left behind and no other
// child's status is taken.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class child_process;

class sound_player {
 public:
  // The players to try, in order; each is looked up on PATH when a sound starts.
  explicit sound_player(std::vector<std::string> players = {"pw-play", "paplay", "aplay"});
  ~sound_player();
  sound_player(const sound_player&) = delete;
  sound_player& operator=(const sound_player&) = delete;

  // Ends the current sound, then starts `file` without waiting (an empty name only stops).
  // False when nothing could be started: no file, no player, or the player did not run.
  bool Play(const std::string& file);
  void Stop();
  // True while the player of the last sound still runs.
  bool IsPlaying();
  // Process id of the player of the last sound; 0 when none was started.
  int Pid() const;

 private:
  void StartWatcher(int pid);
  void StopWatcher();

  std::vector<std::string> players_;
  mutable std::mutex mutex_;  // guards child_ against the watcher
  std::unique_ptr<child_process> child_;
  std::thread watcher_;
  int wake_fd_ = -1;  // tells the watcher to leave
};

// The program's one player.
sound_player& Sound_Player();
// Sound_Player().Play(file); failures stay silent.
void Platform_SoundPlay(const std::string& file);

// The file of a freedesktop sound-theme event ("dialog-warning") under `root`: the
// "freedesktop" theme first, then the other themes in name order, each in its "stereo"
// folder as .oga, .ogg or .wav. Empty when no theme has it.
std::string Platform_SoundThemeFile(std::string_view event,
                                    const std::string& root = "/usr/share/sounds");
