// Event sounds through the real libcanberra and its ALSA output: the sound device is an ALSA
// "file" device in the test folder, so the bytes that reach it tell which sound was played.
// The sound themes are small trees of our own on XDG_DATA_DIRS and XDG_DATA_HOME.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "foundation/platform/event_sound.h"
#include "test_os_utils_support.h"

namespace {

// A mono 16-bit 8 kHz WAV file of `frames` frames: its length tells it apart at the device.
void WriteWav(const std::string& path, std::uint32_t frames) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  u32(36 + frames * 2);
  out << "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  out << "data";
  u32(frames * 2);
  for (std::uint32_t i = 0; i < frames; ++i)
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 0.3))));
}

class event_sound_test : public os_temp_test {
 protected:
  void SetUp() override {
    os_temp_test::SetUp();
    WriteTheme(Path("share/sounds/freedesktop"), "Default", "");
    WriteWav(Path("share/sounds/freedesktop/stereo/dialog-warning.wav"), 1600);
    WriteTheme(Path("share/sounds/ocean"), "Ocean", "freedesktop");
    WriteWav(Path("share/sounds/ocean/stereo/complete.wav"), 800);
    // the user's own theme, in the user's data folder
    WriteTheme(Path("home/sounds/mine"), "Mine", "freedesktop");
    WriteWav(Path("home/sounds/mine/stereo/dialog-question.wav"), 400);
    WriteWav(Path("chime.wav"), 2400);
    Write("asound.conf",
          "pcm.!default {\n type file\n slave.pcm \"sink\"\n file \"" + Path("out.raw") +
              "\"\n format \"raw\"\n}\npcm.sink { type null }\npcm.nocard { type hw card 9 }\n");
  }
  void WriteTheme(const std::string& dir, const std::string& name, const std::string& inherits) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/index.theme") << "[Sound Theme]\nName=" << name << "\n"
                                        << (inherits.empty() ? "" : "Inherits=" + inherits + "\n")
                                        << "Directories=stereo\n\n[stereo]\nOutputProfile=stereo\n";
  }
  // Bytes that reached the device; -1 when it was never opened.
  std::int64_t DeviceBytes() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(Path("out.raw"), ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
  }
  env_override driver_{"CANBERRA_DRIVER", "alsa"};
  std::unique_ptr<env_override> alsa_, data_dirs_, data_home_;
  void UseTestFolders() {
    alsa_ = std::make_unique<env_override>("ALSA_CONFIG_PATH", Path("asound.conf"));
    data_dirs_ = std::make_unique<env_override>("XDG_DATA_DIRS", Path("share"));
    data_home_ = std::make_unique<env_override>("XDG_DATA_HOME", Path("home"));
  }
};

// The theme's sound, an inherited one, the user's own theme, the fallback where no theme has
// the event, silence where nothing has it, and silence when the desktop switched sounds off.
TEST_F(event_sound_test, ThemeLookupFallbackAndSwitch) {
  UseTestFolders();
  const std::string chime = Path("chime.wav");
  const struct {
    const char* event;
    std::string fallback;
    desktop_sound_prefs prefs;
    event_sound_result result;
    std::int64_t bytes;  // 2 per frame; -1: the device was never opened
  } rows[] = {
      {"complete", chime, {true, "ocean"}, event_sound_result::played, 1600},
      {"dialog-warning", "", {true, "ocean"}, event_sound_result::played, 3200},  // inherited
      {"dialog-question", "", {true, "mine"}, event_sound_result::played, 800},
      {"complete", chime, {true, "freedesktop"}, event_sound_result::fallback, 4800},
      {"complete", chime, {true, ""}, event_sound_result::fallback, 4800},
      {"complete", chime, {true, "no-such-theme"}, event_sound_result::fallback, 4800},
      {"dialog-error", "", {true, "ocean"}, event_sound_result::not_played, -1},
      {"dialog-error", Path("missing.wav"), {true, "ocean"}, event_sound_result::not_played, -1},
      {"complete", chime, {false, "ocean"}, event_sound_result::off, -1},
      {"", chime, {true, "ocean"}, event_sound_result::fallback, 4800},  // a file of our own
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.event) + " theme " + r.prefs.theme + " fallback " + r.fallback);
    std::filesystem::remove(Path("out.raw"));
    {
      event_sound_player player;
      EXPECT_EQ(player.Play(r.event, r.fallback, r.prefs), r.result);
      EXPECT_TRUE(player.WaitIdle(60000));
    }  // closed: the device has everything
    EXPECT_EQ(DeviceBytes(), r.bytes);
  }
}

// Stopping ends a long sound at once: the device gets only part of it (the program's player
// is the one Sound_Play("") stops).
TEST_F(event_sound_test, StopEndsTheSoundThatPlays) {
  UseTestFolders();
  WriteWav(Path("long.wav"), 8000 * 600);  // ten minutes
  std::filesystem::remove(Path("out.raw"));
  // (not through Sound_PlayEvent: reading the desktop's settings here would fix GIO's settings
  // store for the test of them below)
  ASSERT_EQ(Sound_ProgramPlayer().Play("", Path("long.wav"), {true, ""}),
            event_sound_result::fallback);
  Sound_StopEvent();
  EXPECT_TRUE(Sound_ProgramPlayer().WaitIdle(60000));
  EXPECT_LT(DeviceBytes(), 2 * 8000 * 600);
}

// No sound card: nothing is heard, nothing is said, and the next sound is no trouble either.
TEST_F(event_sound_test, NoSoundSystemIsSilent) {
  UseTestFolders();
  event_sound_player player("nocard");
  testing::internal::CaptureStderr();
  const auto first = player.Play("complete", Path("chime.wav"), {true, "ocean"});
  const auto second = player.Play("dialog-warning", "", {true, "ocean"});
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, event_sound_result::not_played);
  EXPECT_EQ(second, event_sound_result::not_played);
  EXPECT_EQ(said, "");
  EXPECT_TRUE(player.WaitIdle(1000));
}

// The desktop's switch and theme name come from its settings (here a settings file of our own
// through GIO's key-file settings store).
TEST_F(event_sound_test, DesktopPrefsFromTheDesktopSettings) {
  Write("config/glib-2.0/settings/keyfile",
        "[org/gnome/desktop/sound]\nevent-sounds=false\ntheme-name='ocean'\n");
  env_override backend("GSETTINGS_BACKEND", "keyfile");
  env_override config("XDG_CONFIG_HOME", Path("config"));
  if (!std::filesystem::exists("/usr/share/glib-2.0/schemas/org.gnome.desktop.sound.gschema.xml"))
    GTEST_SKIP() << "the desktop's sound settings are not installed (gsettings-desktop-schemas)";
  const desktop_sound_prefs prefs = Sound_DesktopPrefs();
  EXPECT_FALSE(prefs.event_sounds);
  EXPECT_EQ(prefs.theme, "ocean");
}

}  // namespace
