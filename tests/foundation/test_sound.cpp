// The sound player with stand-in players (shell scripts that log their arguments and keep
// running like a long sound), and the sound-theme lookup in a temporary theme tree.
#include <signal.h>

#include <chrono>
#include <thread>

#include "foundation/platform/process.h"
#include "foundation/platform/sound.h"
#include "test_os_utils_support.h"

namespace {

class sound_test : public os_temp_test {
 protected:
  // A player called `name` in the test folder: logs "<name> <args>" and plays for 30 s.
  void FakePlayer(const std::string& name) {
    Write("bin/" + name,
          "#!/bin/sh\necho \"" + name + " $*\" >> '" + Path("log") + "'\nexec /bin/sleep 30\n");
    std::filesystem::permissions(Path("bin/" + name), std::filesystem::perms::owner_all);
  }
  // The log once the started players have written it.
  std::string Log(std::size_t lines) {
    for (int i = 0; i < 400; ++i) {
      const std::string log = Read(Path("log"));
      if (static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')) >= lines) return log;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Read(Path("log"));
  }
  static bool Alive(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }
};

TEST_F(sound_test, NewSoundEndsThePreviousAndEmptyNameStops) {
  FakePlayer("paplay");
  Write("a.wav", "RIFF");
  Write("b.wav", "RIFF");
  env_override path("PATH", Path("bin"));               // no real player can be found
  sound_player player({"pw-play", "paplay", "aplay"});  // the first is missing: skipped

  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(player.Play(Path("a.wav")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));  // no waiting
  const int first = player.Pid();
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_EQ(Log(1), "paplay " + Path("a.wav") + "\n");

  ASSERT_TRUE(player.Play(Path("b.wav")));
  EXPECT_FALSE(Alive(first));
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_EQ(Log(2), "paplay " + Path("a.wav") + "\npaplay " + Path("b.wav") + "\n");

  const int second = player.Pid();
  EXPECT_FALSE(player.Play(""));
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_FALSE(Alive(second));
  EXPECT_FALSE(player.Play(""));  // stopping when nothing plays is harmless
}

// A short sound's player is reaped as soon as it ends (no zombie in /proc), while an encoder
// started beside it keeps its own exit status for its own runner.
TEST_F(sound_test, FinishedPlayerIsReapedAndOtherChildrenKeepTheirStatus) {
  Write("bin/aplay", "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(Path("bin/aplay"), std::filesystem::perms::owner_all);
  Write("a.wav", "RIFF");
  env_override path("PATH", Path("bin"));
  child_process encoder;
  encoder.Start("/bin/sh", {"-c", "sleep 0.3; exit 7"});
  sound_player player({"aplay"});
  ASSERT_TRUE(player.Play(Path("a.wav")));
  const std::string proc = "/proc/" + std::to_string(player.Pid());

  bool gone = false;
  for (int i = 0; i < 1000 && !gone; ++i) {
    gone = !std::filesystem::exists(proc);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << Read(proc + "/stat");  // state Z: a zombie left waiting
  EXPECT_FALSE(player.IsPlaying());

  while (encoder.Wait(5000) != child_process::wait_result::exited) {
    char buffer[256];
    encoder.Read(buffer, sizeof buffer);
  }
  EXPECT_EQ(encoder.ExitStatus(), 7);
}

TEST_F(sound_test, SilentWithoutPlayerOrFile) {
  FakePlayer("aplay");
  Write("a.wav", "RIFF");
  env_override path("PATH", Path("bin"));
  sound_player missing({"no-such-player"});
  EXPECT_FALSE(missing.Play(Path("a.wav")));
  EXPECT_FALSE(missing.IsPlaying());
  sound_player player({"aplay"});
  EXPECT_FALSE(player.Play(Path("missing.wav")));
  EXPECT_FALSE(player.Play(Path("")));
  ASSERT_TRUE(player.Play(Path("a.wav")));
  EXPECT_EQ(Log(1), "aplay -q " + Path("a.wav") + "\n");
}

TEST_F(sound_test, ThemeFilesFreedesktopFirst) {
  Write("sounds/ocean/stereo/dialog-warning.oga", "x");
  Write("sounds/freedesktop/stereo/dialog-warning.oga", "x");
  Write("sounds/ocean/stereo/dialog-error.wav", "x");
  Write("sounds/alpha/stereo/dialog-question.ogg", "x");
  Write("sounds/beta/stereo/dialog-question.oga", "x");
  Write("sounds/freedesktop/dialog-information.oga", "x");  // not in a stereo folder
  const std::string root = Path("sounds");
  const struct {
    const char* event;
    std::string file;
  } rows[] = {
      {"dialog-warning", root + "/freedesktop/stereo/dialog-warning.oga"},
      {"dialog-error", root + "/ocean/stereo/dialog-error.wav"},
      {"dialog-question", root + "/alpha/stereo/dialog-question.ogg"},
      {"dialog-information", ""},
      {"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(Platform_SoundThemeFile(r.event, root), r.file) << r.event;
  EXPECT_EQ(Platform_SoundThemeFile("dialog-warning", Path("none")), "");
}

}  // namespace
