#include "workflow/convert_checks.h"

namespace {

// "This file has no audio track." and the like; `track` is "audio", "video" or "audio or
// video"; `listed`: the file has such a track, but none the encoder can decode.
std::string NoTrack(bool merged, const std::string& track, bool listed) {
  if (listed)
    return merged ? "The encoder cannot decode the " + track + " tracks of these files."
                  : "The encoder cannot decode this file's " + track + " track.";
  return (merged ? "These files have no " : "This file has no ") + track + " track.";
}

}  // namespace

std::string Convert_RefusalReason(const file_item& item, const profile_item& work) {
  const media_info& m = item.media;
  const bool video = m.video.present && m.video.supported;
  const bool audio = m.audio.present && m.audio.supported;
  const bool wants_video = work.data.has_video;
  const bool wants_audio = work.data.has_audio;
  const bool merged = item.is_merged_output;
  if (wants_audio && !wants_video && !audio) return NoTrack(merged, "audio", m.audio.present);
  if (wants_video && !wants_audio && !video) return NoTrack(merged, "video", m.video.present);
  if (wants_video && wants_audio && !video && !audio)
    return NoTrack(merged, "audio or video", m.video.present || m.audio.present);
  return {};
}
