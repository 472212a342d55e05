#pragma once
// Event sounds the desktop's way, through libcanberra: a sound is named by its freedesktop
// sound-theme event ("dialog-warning", "complete"), looked up in the user's sound theme (with
// the themes it inherits, "freedesktop" last), and not played at all when the desktop has
// event sounds switched off. A file of our own stands in where no theme has the event. Nothing
// is ever waited for, and a machine without a sound system stays silent without a message.
#include <string>
#include <string_view>

// The desktop's sound settings: the "event sounds" switch and the sound theme's name, read
// from the desktop's settings (org.gnome.desktop.sound, also used by the desktops built on
// it) when they are installed; otherwise sounds are on and the theme is libcanberra's default.
struct desktop_sound_prefs {
  bool event_sounds = true;
  std::string theme;  // empty: libcanberra's default ("freedesktop")
};
desktop_sound_prefs Sound_DesktopPrefs();

enum class event_sound_result {
  played,     // the theme's sound for the event started
  fallback,   // no theme has the event: the fallback file started
  off,        // the desktop has event sounds switched off
  not_played  // no sound for the event and no usable fallback, or no sound system
};

// One libcanberra context; a new sound ends the one still playing.
class event_sound_player {
 public:
  // `device`: the sound device to open (empty: the sound system's default).
  explicit event_sound_player(std::string device = {});
  ~event_sound_player();
  event_sound_player(const event_sound_player&) = delete;
  event_sound_player& operator=(const event_sound_player&) = delete;

  // Starts the sound of `event` in the theme of `prefs`, else `fallback_file` (when not
  // empty), without waiting.
  event_sound_result Play(std::string_view event, const std::string& fallback_file,
                          const desktop_sound_prefs& prefs);
  void Stop();
  // Waits until the sound started last has ended, at most `max_ms`; false when it still plays.
  bool WaitIdle(int max_ms);

 private:
  struct impl;
  impl* impl_;
};

// The program's one player, and its sounds with the desktop's current settings.
event_sound_player& Sound_ProgramPlayer();
event_sound_result Sound_PlayEvent(std::string_view event, const std::string& fallback_file = {});
// Ends the sound the program's player is playing, if any.
void Sound_StopEvent();
