// Why a conversion or a probe failed, and conversions that end with status 0 but leave no
// whole output: recorded console texts of the real encoder, replayed by the fake one.

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "encoder/ffmpeg_job.h"
#include "encoder/ffmpeg_tools.h"
#include "ffmpeg_tools_test_util.h"

using namespace ffmpeg_test;

namespace {

TEST(EncoderFailureText, LastErrorLineSaysWhy) {
  const struct {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"full disk", ReadAll(kFixtures + "ffmpeg51/convert_disk_full_mp3.txt"),
       "Error closing file full/_flmk_output.tmp: No space left on device"},
      // The codec's own refusal, not the encoder's "maybe incorrect parameters" around it.
      {"vorbis", ReadAll(kFixtures + "ffmpeg51/convert_vorbis_refused.txt"),
       "[libvorbis] encoder setup failed"},
      {"rm packet", ReadAll(kFixtures + "ffmpeg51/convert_rm_large_packet.txt"),
       "[rm] Muxing packets larger than 64 kB (77043) is not supported"},
      // A probe always ends with "At least one output file must be specified".
      {"probe", ReadAll(kFixtures + "ffmpeg51/probe_not_media.txt"),
       "notes.txt: Invalid data found when processing input"},
      {"success", ReadAll(kFixtures + "ffmpeg51/convert_mpeg4.txt"), ""},
      {"nothing", "", ""},
      {"no error words", "Input #0, wav, from 'a.wav':\n  Duration: N/A\nsomething odd\r\n",
       "something odd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.text.empty() && std::string(c.name) != "nothing");
    EXPECT_EQ(Ffmpeg_LastErrorLine(c.text), c.want);
  }
}

// One start writing three MP3s: its closing summary sets the first file's size against the data
// of all three and cannot name a share, which says nothing about any of them. A failed write
// still fails the start.
TEST(EncoderFailureText, TheSummaryOfAStartWithSeveralOutputsFailsNothing) {
  const std::string log = ReadAll(kFixtures + "ffmpeg51/convert_group_mp3.txt");
  ASSERT_NE(log.find("muxing overhead: unknown"), std::string::npos);
  EXPECT_EQ(Ffmpeg_OutputFailure(log, {}, true), "");
  EXPECT_EQ(Ffmpeg_OutputFailure(log),
            "Incomplete output: nothing was encoded, or not all of it "
            "was written");
  EXPECT_EQ(Ffmpeg_OutputFailure(log + "Error writing trailer of out/_flmk_output_2.tmp: No space "
                                       "left on device\n",
                                 {}, true),
            "Error writing trailer of out/_flmk_output_2.tmp: No space left on device");
}

TEST(EncoderFailureText, OutputFailureIsFoundEvenAfterStatusZero) {
  EXPECT_EQ(Ffmpeg_OutputFailure(ReadAll(kFixtures + "ffmpeg51/convert_disk_full_mp3.txt")),
            "Error writing trailer of full/_flmk_output.tmp: No space left on device");
  EXPECT_EQ(Ffmpeg_OutputFailure(ReadAll(kFixtures + "ffmpeg51/convert_rm_large_packet.txt")),
            "av_interleaved_write_frame(): Not yet implemented in FFmpeg, patches welcome");
  EXPECT_EQ(Ffmpeg_OutputFailure("Output file is empty, nothing was encoded (check -ss / -t / "
                                 "-frames parameters if used)\n"),
            "Output file is empty, nothing was encoded (check -ss / -t / -frames parameters if "
            "used)");
  // Nothing encoded into a container that still wrote its header: only the summary tells.
  EXPECT_EQ(Ffmpeg_OutputFailure(ReadAll(kFixtures + "ffmpeg51/convert_nothing_encoded.txt")),
            "Incomplete output: nothing was encoded, or not all of it was written");
  // Newer encoders name the output in front of the same messages.
  EXPECT_EQ(Ffmpeg_OutputFailure("size=  64KiB time=00:00:04.00\r[out#0/mp3 @ 0x55d0] Error "
                                 "writing trailer: No space left on device\n"),
            "Error writing trailer: No space left on device");
  EXPECT_EQ(Ffmpeg_LastErrorLine("[out#0/mp3 @ 0x55d0] Error closing file: No space left on "
                                 "device\nConversion failed!\n"),
            "[out#0/mp3] Error closing file: No space left on device");
  // File names and metadata may hold the same words without anything having failed.
  const std::string hostile =
      "Input #0, wav, from 'Error closing file.wav':\n  Metadata:\n    title           : No "
      "space left on device\n  Duration: 00:00:01.00, bitrate: 128 kb/s\nOutput #0, mp3, to "
      "'Conversion failed!.mp3':\nsize=      16kB time=00:00:01.00 bitrate= 131.1kbits/s "
      "speed=  50x    \nvideo:0kB audio:16kB subtitle:0kB other streams:0kB global headers:0kB "
      "muxing overhead: 1.5%\n";
  EXPECT_EQ(Ffmpeg_OutputFailure(hostile), "");
  // A line feed in a name puts its rest at the start of a line of its own.
  const std::string name = "/in/a\nError closing file: No space left on device.wav";
  const std::string fed = "Input #0, wav, from '" + name + "':\n  Duration: 00:00:01.00\n" +
                          "video:0kB audio:16kB muxing overhead: 1.5%\n";
  EXPECT_NE(Ffmpeg_OutputFailure(fed), "");
  EXPECT_EQ(Ffmpeg_OutputFailure(fed, {name, "/out/x.mp3"}), "");
  EXPECT_EQ(Ffmpeg_OutputFailure("Error writing trailer of /out/x.mp3: No space left on device",
                                 {name, "/out/x.mp3"}),
            "Error writing trailer of /out/x.mp3: No space left on device");
  EXPECT_EQ(Ffmpeg_LastErrorLine(hostile + "[libmp3lame @ 0x1] it is not a test\n"),
            "[libmp3lame] it is not a test");
  EXPECT_EQ(Ffmpeg_OutputFailure(ReadAll(kFixtures + "ffmpeg51/convert_mpeg4.txt")), "");
  EXPECT_EQ(Ffmpeg_OutputFailure(ReadAll(kFixtures + "newer/convert_x264.txt")), "");
  EXPECT_EQ(Ffmpeg_OutputFailure(ReadAll(kFixtures + "ffmpeg51/convert_x264_slow.txt")), "");
}

class JobFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = encoder_path;
    encoder_path = kFake;
    job_ = Ffmpeg_Create();
    Ffmpeg_AddInput(job_, "in.wav");
    Ffmpeg_SetOutputFile(job_, out_);
    Ffmpeg_SetAudioCodec(job_, "libmp3lame");
  }
  void TearDown() override {
    Ffmpeg_Free(job_);
    encoder_path = saved_;
  }
  // Runs the job's text through the fake encoder with extra fake settings.
  bool Run(const std::string& fake_args) {
    return Ffmpeg_RunArgs(job_, Ffmpeg_BuildArgs(job_, Ffmpeg_CapsFull()) + " " + fake_args);
  }

  temp_dir dir_;
  std::string out_ = dir_ / "out.mp3";
  std::string saved_;
  ffmpeg_handle job_ = nullptr;
};

TEST_F(JobFailure, StatusZeroWithoutAWholeOutputIsAFailure) {
  const std::string full = kFixtures + "ffmpeg51/convert_disk_full_mp3.txt";
  const struct {
    const char* name;
    std::string fake;
    bool ok;
    std::string error;
  } cases[] = {
      {"whole output", "--fake-output=" + out_, true, ""},
      {"full disk", "--fake-output=" + out_ + " --fake-script=" + full, false,
       "Error writing trailer of full/_flmk_output.tmp: No space left on device"},
      {"no output at all", "", false, "The encoder wrote no output to " + out_},
      {"empty output", "--fake-output=" + out_ + " --fake-output-bytes=0", false,
       "The encoder wrote no output to " + out_},
      {"status 1",
       "--fake-output=" + out_ + " --fake-exit=1 --fake-script=" + kFixtures +
           "ffmpeg51/convert_vorbis_refused.txt",
       false, "[libvorbis] encoder setup failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(out_);
    EXPECT_EQ(Run(c.fake), c.ok);
    EXPECT_EQ(Ffmpeg_GetLastError(job_), c.error);
  }
}

TEST_F(JobFailure, AnInputNameThatReadsLikeAFailureFailsNothing) {
  Ffmpeg_ClearInputs(job_);
  Ffmpeg_AddInput(job_, "in\nError closing file: No space left on device.wav");
  const std::string script = dir_ / "script";
  WriteAll(script,
           "Input #0, wav, from 'in\nError closing file: No space left on device.wav':\n"
           "  Duration: 00:00:01.00, bitrate: 128 kb/s\n");
  EXPECT_TRUE(Run("--fake-output=" + out_ + " --fake-script=" + script))
      << Ffmpeg_GetLastError(job_);
}

TEST_F(JobFailure, StartErrorIsKeptAndThrown) {
  encoder_path = dir_ / "no-such-encoder";
  EXPECT_THROW(Ffmpeg_Convert(job_), std::system_error);
  EXPECT_NE(Ffmpeg_GetLastError(job_).find("No such file or directory"), std::string::npos)
      << Ffmpeg_GetLastError(job_);
  EXPECT_EQ(Ffmpeg_GetLastError(nullptr), "");

  media_info info;
  std::string why;
  EXPECT_THROW(Ffmpeg_Probe("a.wav", info, &why), std::system_error);
  EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
}

TEST_F(JobFailure, ProbeSaysWhyItFailed) {
  media_info info;
  std::string why = "stale";
  // The fake's default for "-i": a probe that printed the text of a non-media file.
  setenv("FAKE_FFMPEG_SCRIPT", (kFixtures + "ffmpeg51/probe_not_media.txt").c_str(), 1);
  EXPECT_FALSE(Ffmpeg_Probe("notes.txt", info, &why));
  EXPECT_EQ(why, "notes.txt: Invalid data found when processing input");

  setenv("FAKE_FFMPEG_SCRIPT", (kFixtures + "ffmpeg51/probe_mono_wav.txt").c_str(), 1);
  EXPECT_TRUE(Ffmpeg_Probe("a.wav", info, &why));
  EXPECT_EQ(why, "");

  unsetenv("FAKE_FFMPEG_SCRIPT");
  EXPECT_FALSE(Ffmpeg_Probe("a.wav", info, &why));
  EXPECT_FALSE(why.empty());
}

}  // namespace
