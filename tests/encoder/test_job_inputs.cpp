// Automatic choices that every input must survive: the audio choice stays within what the
// codec takes and within the format's limits, and RealMedia frames stay below the container's
// packet limit.
#include <gtest/gtest.h>

#include <string>

#include "encoder/ffmpeg_job.h"

namespace {

// For every format with an automatic audio choice and every source rate and channel count, the
// chosen combination is one the codec takes: a choice clamped into the format's bit-rate range
// afterwards could leave the codec's range (Vorbis at 8000 Hz mono).
TEST(JobInputs, AutomaticAudioIsAlwaysACombinationTheCodecTakes) {
  for (const ffmpeg_preset& row : Ffmpeg_Presets()) {
    if (row.audio_class < 0) continue;
    for (const int source_rate : {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 96000})
      for (const int source_channels : {1, 2, 6}) {
        SCOPED_TRACE("format id " + std::to_string(row.id) + " from " +
                     std::to_string(source_rate) + " Hz, " + std::to_string(source_channels) +
                     " channels");
        std::int32_t rate = source_rate, channels = source_channels;
        const std::int32_t kbps = Ffmpeg_AutoAudio(rate, channels, row);
        EXPECT_TRUE(Ffmpeg_IsAudioComboValid(row.audio_codec, rate, channels, kbps))
            << rate << " Hz, " << channels << " channels, " << kbps << " kbit/s";
        EXPECT_GE(kbps, row.min_audio_bitrate);
        EXPECT_LE(kbps, row.max_audio_bitrate);
      }
  }
}

TEST(JobInputs, VorbisAtEightKilohertzMonoMovesToTheNearestRateThatTakesTheBitRate) {
  for (const std::int32_t id : {1, 2, 7, 16}) {  // WebM, MKV, OGV, OGG
    SCOPED_TRACE("format id " + std::to_string(id));
    ffmpeg_preset row{};
    ASSERT_TRUE(Ffmpeg_GetPreset(Ffmpeg_PresetRowOfId(id), row));
    std::int32_t rate = 8000, channels = 1;
    EXPECT_EQ(Ffmpeg_AutoAudio(rate, channels, row), 48);
    EXPECT_EQ(rate, 11025);
    EXPECT_EQ(channels, 1);
  }
  // Where the choice already lies within the limits nothing moves.
  ffmpeg_preset mp3{};
  ASSERT_TRUE(Ffmpeg_GetPreset(Ffmpeg_PresetRowOfId(15), mp3));
  std::int32_t rate = 8000, channels = 1;
  EXPECT_EQ(Ffmpeg_AutoAudio(rate, channels, mp3), 32);
  EXPECT_EQ(rate, 8000);
}

TEST(JobInputs, RealMediaFramesAreBoundedByARateControlBuffer) {
  const auto args = [](std::int32_t w, std::int32_t h, double fps, std::int32_t kbps) {
    ffmpeg_handle job = Ffmpeg_Create();
    Ffmpeg_AddInput(job, "in.mp4");
    Ffmpeg_SetOutputFile(job, "out.rm");
    Ffmpeg_SetFormatId(job, 12);
    Ffmpeg_SetContainer(job, "rm");
    Ffmpeg_SetVideoCodec(job, "rv20");
    Ffmpeg_SetVideoBitrate(job, kbps);
    Ffmpeg_SetWidth(job, w);
    Ffmpeg_SetHeight(job, h);
    Ffmpeg_SetFrameRate(job, fps);
    std::string text = Ffmpeg_BuildArgs(job, Ffmpeg_CapsFull());
    Ffmpeg_Free(job);
    return text;
  };
  // The automatic 14999 kbit/s of 1920 x 1080 at 25 fps would make frames of 75 kB.
  EXPECT_NE(args(1920, 1080, 25, -1).find(" -c:v rv20 -b:v 5000k -maxrate 10000k -bufsize 400k"),
            std::string::npos)
      << args(1920, 1080, 25, -1);
  // A small picture keeps its own bit rate; a slow frame rate lowers a given one.
  EXPECT_NE(args(320, 240, 25, -1).find(" -b:v 555k -maxrate 10000k -bufsize 400k"),
            std::string::npos);
  EXPECT_NE(args(640, 480, 1, 1000).find(" -b:v 200k -maxrate 400k -bufsize 400k"),
            std::string::npos);
  // Other codecs get no buffer.
  ffmpeg_handle job = Ffmpeg_Create();
  Ffmpeg_SetFormatId(job, 11);
  Ffmpeg_SetVideoCodec(job, "flv");
  Ffmpeg_SetVideoBitrate(job, 1000);
  EXPECT_EQ(Ffmpeg_BuildArgs(job, Ffmpeg_CapsFull()).find("-bufsize"), std::string::npos);
  Ffmpeg_Free(job);
}

}  // namespace
