// The inputs that once failed with some formats, converted with the real encoder in every
// test run (the whole matrix of rates, layouts and sizes runs in `make test-long`): Vorbis
// at 8000 Hz mono, RealMedia at 1920 x 1080, AC-3 and MPEG Layer II below their lowest rate,
// and 96 kHz 5.1 into the formats that take only a few rates.
#include <gtest/gtest.h>

#include <cstdio>

#include "input_matrix_util.h"

namespace {

using namespace input_matrix;

TEST(InputCases, InputsThatOnceFailedConvert) {
  const fs::path dir = PrepareRun("flenmark_cases");
  ASSERT_FALSE(dir.empty());
  std::vector<input_clip> clips = {AudioClip(dir, 8000, 1), AudioClip(dir, 96000, 6),
                                   VideoClip(dir, 1920, 1080)};
  const std::vector<std::string> made = MakeClips(
      clips, {AudioClipArgs(8000, 1), AudioClipArgs(96000, 6), VideoClipArgs(1920, 1080)});
  ASSERT_TRUE(made.empty()) << made.front();
  const input_clip& low = clips[0];
  const input_clip& high = clips[1];
  const input_clip& full_hd = clips[2];

  std::vector<task> tasks;
  const auto add = [&](std::int32_t id, const input_clip& c) {
    const int row = Ffmpeg_PresetRowOfId(id);
    ASSERT_GE(row, 0);
    tasks.push_back({&Ffmpeg_Presets()[static_cast<std::size_t>(row)], &c});
  };
  for (const std::int32_t id : {1, 2, 7, 16}) add(id, low);      // WebM, MKV, OGV, OGG
  for (const std::int32_t id : {12, 20, 21, 19}) add(id, low);   // RealMedia, AC3, RA, MP2
  for (const std::int32_t id : {11, 20, 19, 16}) add(id, high);  // FLV, AC3, MP2, OGG
  add(12, full_hd);                                              // RealMedia
  const std::vector<std::string> failures = RunAll(tasks, dir);
  for (const std::string& f : failures) ADD_FAILURE() << f;
  std::printf("%zu/%zu conversions\n", tasks.size() - failures.size(), tasks.size());
  fs::remove_all(dir);
  Ffmpeg_SetInstalledCaps(std::nullopt);
}

}  // namespace
