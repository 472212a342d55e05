#include "foundation/platform/event_sound.h"

#include <alsa/asoundlib.h>
#include <canberra.h>
#include <gio/gio.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace {

constexpr std::uint32_t kSoundId = 1;  // every sound shares one id: a new one cancels the last

// The desktop's settings schema, or nullptr where it is not installed (g_settings_new on a
// missing schema would end the program).
GSettings* DesktopSoundSettings() {
  static GSettings* const settings = []() -> GSettings* {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return nullptr;
    GSettingsSchema* schema =
        g_settings_schema_source_lookup(source, "org.gnome.desktop.sound", TRUE);
    if (!schema) return nullptr;
    GSettings* s = nullptr;
    if (g_settings_schema_has_key(schema, "event-sounds") &&
        g_settings_schema_has_key(schema, "theme-name")) {
      // Without the desktop's settings service GIO falls back to settings in memory and says
      // so on standard error; the defaults are right then, and the remark is not ours to make.
      const guint quiet = g_log_set_handler(
          "GLib-GIO", G_LOG_LEVEL_MESSAGE,
          [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
      s = g_settings_new_full(schema, nullptr, nullptr);
      g_log_remove_handler("GLib-GIO", quiet);
    }
    g_settings_schema_unref(schema);
    return s;
  }();
  return settings;
}

// ALSA reports a missing sound card on standard error by itself; a machine without sound
// stays silent instead.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// libcanberra unloads its output module when a context is destroyed, while the module's player
// thread of a sound that was just ended may still be running in it; the module is kept loaded
// for the life of the program instead.
void PinCanberraModules() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("/libcanberra-0.") != std::string_view::npos &&
            name.find("/libcanberra-", name.rfind('/')) != std::string_view::npos)
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

}  // namespace

desktop_sound_prefs Sound_DesktopPrefs() {
  desktop_sound_prefs prefs;
  if (GSettings* s = DesktopSoundSettings()) {
    prefs.event_sounds = g_settings_get_boolean(s, "event-sounds") != FALSE;
    gchar* theme = g_settings_get_string(s, "theme-name");
    if (theme) prefs.theme = theme;
    g_free(theme);
  }
  return prefs;
}

struct event_sound_player::impl {
  std::string device;
  ca_context* context = nullptr;
  bool open_failed = false;
  std::mutex mutex;
  std::condition_variable ended;
  std::uint64_t started = 0;   // sounds started
  std::uint64_t finished = 0;  // sounds whose end libcanberra reported

  // The context, opened at the first sound; nullptr without a sound system.
  ca_context* Context() {
    if (context || open_failed) return context;
    snd_lib_error_set_handler(QuietAlsa);
    ca_context* c = nullptr;
    if (ca_context_create(&c) != CA_SUCCESS) {
      open_failed = true;
      return nullptr;
    }
    ca_context_change_props(c, CA_PROP_APPLICATION_NAME, "Flenmark", CA_PROP_APPLICATION_ID,
                            "org.example.flenmark", CA_PROP_APPLICATION_ICON_NAME,
                            "org.example.flenmark", nullptr);
    if (!device.empty()) ca_context_change_device(c, device.c_str());
    if (ca_context_open(c) != CA_SUCCESS) {
      ca_context_destroy(c);
      open_failed = true;
      return nullptr;
    }
    PinCanberraModules();
    context = c;
    return context;
  }

  static void OnEnd(ca_context*, std::uint32_t, int, void* data) {
    auto* self = static_cast<impl*>(data);
    std::lock_guard<std::mutex> lock(self->mutex);
    ++self->finished;
    self->ended.notify_all();
  }

  // Plays with one more property (the event or the file); the libcanberra result.
  int PlayWith(const char* key, const std::string& value, std::string_view event) {
    ca_proplist* props = nullptr;
    if (ca_proplist_create(&props) != CA_SUCCESS) return CA_ERROR_OOM;
    ca_proplist_sets(props, key, value.c_str());
    if (key != std::string_view(CA_PROP_EVENT_ID) && !event.empty())
      ca_proplist_sets(props, CA_PROP_EVENT_ID, std::string(event).c_str());
    ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "volatile");
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++started;
    }
    const int r = ca_context_play_full(context, kSoundId, props, &impl::OnEnd, this);
    if (r != CA_SUCCESS) {  // the callback never comes for a sound that did not start
      std::lock_guard<std::mutex> lock(mutex);
      --started;
    }
    ca_proplist_destroy(props);
    return r;
  }
};

event_sound_player::event_sound_player(std::string device) : impl_(new impl) {
  impl_->device = std::move(device);
}

event_sound_player::~event_sound_player() {
  if (impl_->context) ca_context_destroy(impl_->context);  // ends the sound, waits for its thread
  delete impl_;
}

event_sound_result event_sound_player::Play(std::string_view event,
                                            const std::string& fallback_file,
                                            const desktop_sound_prefs& prefs) {
  if (!prefs.event_sounds) return event_sound_result::off;
  ca_context* c = impl_->Context();
  if (!c) return event_sound_result::not_played;
  ca_context_cancel(c, kSoundId);
  // The theme is a property of the context: the user may have chosen another since.
  ca_context_change_props(c, CA_PROP_CANBERRA_XDG_THEME_NAME,
                          prefs.theme.empty() ? "freedesktop" : prefs.theme.c_str(), nullptr);
  if (!event.empty() && impl_->PlayWith(CA_PROP_EVENT_ID, std::string(event), event) == CA_SUCCESS)
    return event_sound_result::played;
  if (!fallback_file.empty() && ::access(fallback_file.c_str(), R_OK) == 0 &&
      impl_->PlayWith(CA_PROP_MEDIA_FILENAME, fallback_file, event) == CA_SUCCESS)
    return event_sound_result::fallback;
  return event_sound_result::not_played;
}

void event_sound_player::Stop() {
  if (impl_->context) ca_context_cancel(impl_->context, kSoundId);
}

bool event_sound_player::WaitIdle(int max_ms) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->ended.wait_for(lock, std::chrono::milliseconds(max_ms),
                               [this] { return impl_->finished >= impl_->started; });
}

event_sound_player& Sound_ProgramPlayer() {
  static event_sound_player player;
  return player;
}

event_sound_result Sound_PlayEvent(std::string_view event, const std::string& fallback_file) {
  return Sound_ProgramPlayer().Play(event, fallback_file, Sound_DesktopPrefs());
}

void Sound_StopEvent() {
  Sound_ProgramPlayer().Stop();
}
