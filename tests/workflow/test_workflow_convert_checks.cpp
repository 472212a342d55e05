// What a format needs from a file, checked before the encoder starts; and what makes probed
// media no file to convert at all.
#include <gtest/gtest.h>

#include <string>

#include "profiles/output_profile_list.h"
#include "workflow/convert_checks.h"
#include "workflow/input_file_list.h"

namespace {

// has_video/has_audio as a list sets them for a format with or without each codec.
profile_item Format(bool video, bool audio) {
  profile_item p;
  p.data.has_video = video;
  p.data.has_audio = audio;
  return p;
}

// 'n' none, 'y' a stream the encoder can decode, 'x' a stream listed with codec "none".
file_item Item(char video, char audio, bool merged = false) {
  file_item f;
  f.media.video.present = video != 'n';
  f.media.video.supported = video == 'y';
  f.media.audio.present = audio != 'n';
  f.media.audio.supported = audio == 'y';
  f.is_merged_output = merged;
  return f;
}

}  // namespace

TEST(ConvertChecks, EachFormatNeedsATrackItCanWrite) {
  const profile_item audio_format = Format(false, true);
  const profile_item video_format = Format(true, true);
  const profile_item silent_video_format = Format(true, false);
  const struct {
    const char* name;
    file_item item;
    const profile_item& format;
    std::string reason;
  } cases[] = {
      {"video only to audio", Item('y', 'n'), audio_format, "This file has no audio track."},
      {"audio only to audio", Item('n', 'y'), audio_format, ""},
      {"both to audio", Item('y', 'y'), audio_format, ""},
      {"undecodable audio to audio", Item('y', 'x'), audio_format,
       "The encoder cannot decode this file's audio track."},
      {"merged video-only files to audio", Item('y', 'n', true), audio_format,
       "These files have no audio track."},
      {"video only to video", Item('y', 'n'), video_format, ""},
      {"audio only to video", Item('n', 'y'), video_format, ""},
      {"neither to video", Item('n', 'n'), video_format, "This file has no audio or video track."},
      {"only undecodable tracks to video", Item('x', 'x'), video_format,
       "The encoder cannot decode this file's audio or video track."},
      {"audio only to video without sound", Item('n', 'y'), silent_video_format,
       "This file has no video track."},
      {"both to video without sound", Item('y', 'y'), silent_video_format, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Convert_RefusalReason(c.item, c.format), c.reason) << c.name;
}

TEST(ConvertChecks, ProbedMediaWithoutAStreamToConvertIsRefused) {
  EXPECT_EQ(Media_RefusalReason(Item('n', 'n').media), "no audio or video stream");
  EXPECT_EQ(Media_RefusalReason(Item('x', 'n').media),
            "no audio or video stream the encoder can decode");
  EXPECT_EQ(Media_RefusalReason(Item('x', 'y').media), "");
  EXPECT_EQ(Media_RefusalReason(Item('y', 'n').media), "");
}
