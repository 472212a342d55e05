// A music library's files converted to every audio format with the real encoder: a FLAC, an
// MP3 and an M4A, each with tags and a cover picture. The tags stay in every container that
// holds them; the cover stays in MP3, M4A (AAC and Apple Lossless) and FLAC outputs and is left
// out of the others without failing them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "encoder/ffmpeg_caps.h"
#include "encoder/ffmpeg_job.h"
#include "encoder/ffmpeg_presets.h"
#include "stream_codecs.h"

namespace {

namespace fs = std::filesystem;

bool Collect(std::string_view chunk, void* data) {
  static_cast<std::string*>(data)->append(chunk);
  return true;
}

struct tagged_input {
  std::string name;
  std::string make;  // encoder arguments after the sound and the picture inputs
  media_info info;
};

class TagsAndCovers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    encoder_path = Ffmpeg_DefaultPath();
    Ffmpeg_SetInstalledCaps(std::nullopt);
    Ffmpeg_InstalledCaps();
    char templ[] = "/tmp/flenmark_tags_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = new fs::path(templ);
    std::string log;
    // A JPEG and a PNG picture.
    for (const char* pic : {"cover.jpg", "cover.png"})
      ASSERT_TRUE(Ffmpeg_Run(encoder_path,
                             "-y -hide_banner -f lavfi -i testsrc2=size=200x200 -frames:v 1 " +
                                 Ffmpeg_QuotePath((*dir_ / pic).string()),
                             Collect, &log))
          << log;
    inputs_ = new std::vector<tagged_input>{
        {"song.flac", "-c:a flac -c:v copy", {}},
        {"song.mp3", "-c:a libmp3lame -b:a 128k -c:v copy -id3v2_version 3", {}},
        {"song.m4a", "-c:a aac -b:a 128k -c:v copy", {}},
    };
    for (tagged_input& in : *inputs_) {
      const char* pic = in.name == "song.m4a" ? "cover.png" : "cover.jpg";
      ASSERT_TRUE(Ffmpeg_Run(
          encoder_path,
          "-y -hide_banner -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1.5 -i " +
              Ffmpeg_QuotePath((*dir_ / pic).string()) +
              " -map 0:a -map 1:v -disposition:v attached_pic -ac 2 " + in.make +
              " -metadata title=\"A Song\" -metadata artist=\"The Band\" -metadata "
              "album=\"The Album\" -metadata track=7 -metadata date=2024 " +
              Ffmpeg_QuotePath((*dir_ / in.name).string()),
          Collect, &log))
          << log;
      ASSERT_TRUE(Ffmpeg_Probe((*dir_ / in.name).string(), in.info)) << in.name;
      ASSERT_GE(in.info.cover_index, 0) << in.name;
      ASSERT_FALSE(in.info.video.present) << in.name;  // the picture is no video to convert
    }
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
    delete inputs_;
    Ffmpeg_SetInstalledCaps(std::nullopt);
  }

  static fs::path* dir_;
  static std::vector<tagged_input>* inputs_;
};

fs::path* TagsAndCovers::dir_ = nullptr;
std::vector<tagged_input>* TagsAndCovers::inputs_ = nullptr;

TEST_F(TagsAndCovers, EveryAudioFormatKeepsWhatItsContainerHolds) {
  // Containers that hold a picture, and those that hold no tags at all (raw MPEG Layer II and
  // AC-3 streams); RealMedia holds a title but no artist or album.
  const std::set<std::string_view> covers = {"mp3", "mp4", "flac"};
  const std::set<std::string_view> no_tags = {"mp2", "ac3"};
  int formats = 0;
  for (const ffmpeg_preset& p : Ffmpeg_Presets()) {
    if (p.category != kCategoryAudio) continue;
    ++formats;
    for (const tagged_input& in : *inputs_) {
      SCOPED_TRACE(std::string(p.name) + " <" + std::string(p.description) + "> from " + in.name);
      const fs::path out = *dir_ / ("out." + std::string(p.extension));
      ffmpeg_handle job = Ffmpeg_Create();
      Ffmpeg_AddInput(job, (*dir_ / in.name).string());
      Ffmpeg_SetOutputFile(job, out.string());
      Ffmpeg_SetFormatId(job, p.id);
      Ffmpeg_SetContainer(job, p.container);
      Ffmpeg_SetAudioCodec(job, p.audio_codec);
      Ffmpeg_SetSampleRate(job, in.info.audio.sample_rate);
      Ffmpeg_SetChannels(job, in.info.audio.channels);
      Ffmpeg_SetAudioBitrate(job, p.audio_bitrate);
      Ffmpeg_SetVolume(job, 100);
      Ffmpeg_SetCover(job, in.info.cover_index, in.info.cover_codec);
      const std::string args = Ffmpeg_BuildArgs(job, Ffmpeg_InstalledCaps());
      std::string log;
      const bool ok = Ffmpeg_RunArgs(job, args, &log);
      Ffmpeg_Free(job);
      ASSERT_TRUE(ok) << args << "\n" << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
      const stream_codecs::streams got = stream_codecs::Read(out);
      EXPECT_EQ(got.audio, stream_codecs::Expected(p.audio_codec));
      EXPECT_EQ(got.video, "");
      EXPECT_EQ(got.cover, covers.contains(p.container)) << args;
      if (!no_tags.contains(p.container)) {
        EXPECT_EQ(got.tags.count("title") ? got.tags.at("title") : "", "A Song");
        if (p.container != "rm") {
          EXPECT_EQ(got.tags.count("artist") ? got.tags.at("artist") : "", "The Band");
          EXPECT_EQ(got.tags.count("album") ? got.tags.at("album") : "", "The Album");
        }
      }
      fs::remove(out);
    }
  }
  EXPECT_GE(formats, 11);
}

}  // namespace
