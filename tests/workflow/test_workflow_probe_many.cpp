// Adding files with several probes per encoder start must give every file exactly what
// FileItem_Probe gives it alone. The fake encoder describes its inputs from the files.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../encoder/probe_many_util.h"
#include "workflow/input_file_list.h"

namespace {

// Builds fake media text with the duration taken from tenths: 7 gives "00:00:10.70", and 10 gives
// "00:00:11.00". The {k} and {name} placeholders stay literal here.
std::string AudioFile(int tenths) {
  return "FAKE-MEDIA\nInput #{k}, wav, from '{name}':\n  Duration: 00:00:" +
         std::to_string(10 + tenths / 10) + "." + std::to_string(tenths % 10) +
         "0, bitrate: 705 kb/s\n  Stream #{k}:0: Audio: pcm_s16le, 44100 Hz, mono, s16, 705 kb/s\n";
}

// Only the width varies, so each video's result can be told apart; the height stays at 120.
std::string VideoFile(int width) {
  return "FAKE-MEDIA\nInput #{k}, avi, from '{name}':\n  Duration: 00:00:01.00, start: "
         "0.000000, bitrate: 281 kb/s\n  Stream #{k}:0: Video: mpeg4 (Simple Profile) (FMP4 / "
         "0x34504D46), yuv420p, " +
         std::to_string(width) + "x120 [SAR 1:1 DAR 4:3], 25 fps, 25 tbr, 25 tbn\n";
}

class ProbeManyItems : public ::testing::Test {
 protected:
  // mkdtemp fills templ in place. Afterwards the real encoder_path is saved and replaced by the
  // fake, with the environment switch set; TearDown undoes both in reverse.
  void SetUp() override {
    char templ[] = "/tmp/flenmark-probemany-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = std::string(templ) + "/";
    saved_ = encoder_path;
    encoder_path = FLENMARK_FAKE_FFMPEG;
    setenv("FAKE_FFMPEG_PROBE_INPUTS", "1", 1);
  }
  void TearDown() override {
    unsetenv("FAKE_FFMPEG_PROBE_INPUTS");
    encoder_path = saved_;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string File(const std::string& name, const std::string& content) {
    std::ofstream(dir_ + name, std::ios::binary) << content;
    return dir_ + name;
  }

  // Every result against FileItem_Probe of the same path, done afterwards.
  static void ExpectSameAsFileItemProbe(const std::vector<std::string>& paths,
                                        const std::vector<file_probe_result>& results) {
    ASSERT_EQ(results.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(paths[i]);
      std::unique_ptr<file_item> single;
      const int code = FileItem_Probe(paths[i], single);
      EXPECT_EQ(results[i].code, code);
      // An item must be present in both or in neither; with none, there is nothing further to
      // compare.
      ASSERT_EQ(results[i].item != nullptr, single != nullptr);
      if (!single) continue;
      const file_item& a = *results[i].item;
      EXPECT_EQ(a.input_path, single->input_path);
      EXPECT_EQ(a.input_short_path, single->input_short_path);
      EXPECT_EQ(a.media_kind, single->media_kind);
      EXPECT_EQ(a.file_duration_sec, single->file_duration_sec);
      EXPECT_EQ(a.start_sec, single->start_sec);
      EXPECT_EQ(a.end_sec, single->end_sec);
      EXPECT_EQ(a.status, single->status);
      ffmpeg_test::ExpectSameInfo(a.media, single->media, paths[i]);
    }
  }

  std::string dir_;
  std::string saved_;
};

}  // namespace

TEST_F(ProbeManyItems, OddFilesInAChunkGetWhatTheirOwnProbeGives) {
  const std::string vanishing = dir_ + "vanishing.mp4";
  std::string waits = AudioFile(1);
  // The new line goes right after the "FAKE-MEDIA\n" header, at offset 11, ahead of the
  // description.
  waits.insert(std::string("FAKE-MEDIA\n").size(), "{wait-gone " + vanishing + "}\n");
  // The FIFO and the folder have .wav names but are not regular files.
  ASSERT_EQ(mkfifo((dir_ + "pipe.wav").c_str(), 0600), 0);
  std::filesystem::create_directory(dir_ + "folder.wav");
  const std::vector<std::string> paths = {
      File("a0.wav", AudioFile(0)),
      dir_ + "pipe.wav",  // never handed to the encoder: it would wait for a writer
      File("waits.wav", waits),
      File("vanishing.mp4", VideoFile(160)),  // removed while the encoder runs
      File("text.wav", "just text\n"),
      dir_ + "folder.wav",
      dir_ + "missing.wav",
      File("line\nfeed.wav", AudioFile(7)),
      File("say \"it's\".avi", VideoFile(320)),
      File("empty.wav", ""),
      File("a10.wav", AudioFile(10)),
  };
  std::vector<file_probe_result> results;
  // The vanishing file goes once the encoder runs; the fake waits for that before reading it.
  EXPECT_TRUE(FileItem_ProbeMany(paths, results, [&] {
    std::remove(vanishing.c_str());
    return true;
  }));
  ExpectSameAsFileItemProbe(paths, results);
  // The good entries are the two plain audio files, the waiting one, the name with a line feed and
  // the name with quotes.
  for (const std::size_t good : {0u, 2u, 7u, 8u, 10u}) {
    ASSERT_NE(results[good].item, nullptr) << paths[good];
    EXPECT_EQ(results[good].item->input_path, paths[good]);
  }
  EXPECT_EQ(results[8].item->media.video.width, 320);
  // The file removed mid-run gets code 2, the same code as a path with no regular file.
  EXPECT_EQ(results[3].code, 2);
}

TEST_F(ProbeManyItems, AThousandFilesGiveTheSameListAsOneProbePerFile) {
  std::vector<std::string> paths;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "clip " + std::to_string(i);
    // Out of 1000 paths, 100 are i%10==3 text files. Of the 59 i%17==5 indices, 6 (73, 243, ...)
    // are already text files, so 53 paths are missing.
    if (i % 10 == 3)
      paths.push_back(File(name + ".wav", "not media " + std::to_string(i)));
    else if (i % 17 == 5)
      paths.push_back(dir_ + name + ".gone.wav");
    else if (i % 3 == 0)
      paths.push_back(File(name + ".avi", VideoFile(100 + i)));
    else
      paths.push_back(File(name + ".wav", AudioFile(i % 90)));
  }
  std::vector<file_probe_result> results;
  EXPECT_TRUE(FileItem_ProbeMany(paths, results));
  ExpectSameAsFileItemProbe(paths, results);

  // The rows in the order given: what one probe per file adds, and nothing else.
  file_list list;
  for (auto& r : results)
    if (r.code == 0) list.InsertItem(list.Count(), std::move(r.item));
  // 1000 - 100 - 53 = 847 rows: every probed media file, and no text file or missing path.
  EXPECT_EQ(list.Count(), 1000 - 100 - 53);
}

TEST_F(ProbeManyItems, AStopLeavesTheRestUnprobed) {
  const std::vector<std::string> paths = {File("a0.wav", AudioFile(0)),
                                          File("stuck.wav", "FAKE-MEDIA\n{hang 60000}\n"),
                                          File("a2.wav", AudioFile(2)), dir_ + "missing.wav"};
  std::vector<file_probe_result> results;
  // A false callback makes ProbeMany return false, and the three files meant for the encoder get
  // -1 and no item.
  EXPECT_FALSE(FileItem_ProbeMany(paths, results, [] { return false; }));
  ASSERT_EQ(results.size(), paths.size());
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(results[i].code, -1) << i;
    EXPECT_EQ(results[i].item, nullptr);
  }
  EXPECT_EQ(results[3].code, 2);  // no regular file: decided without the encoder
}
