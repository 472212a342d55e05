/*
 * Checks a chunked probe result against the result of probing the same file alone. SingleProbe
 * runs Ffmpeg_Probe on one path and packs its outcome into an ffmpeg_probe_result.
 * ExpectSameResult then compares the run flags and error text, and hands the media_info pair to
 * ExpectSameInfo. Every comparison is wrapped in a SCOPED_TRACE, so a failure names the file it
 * came from.
 */
#pragma once
// Comparing what a chunked probe gives with what one probe per file gives.

#include <gtest/gtest.h>

#include <string>

#include "encoder/ffmpeg_tools.h"

namespace ffmpeg_test {

// Compares field by field rather than with one equality, so a mismatch names the exact field. Each
// EXPECT goes on after a failure, so every differing field is reported.
inline void ExpectSameInfo(const media_info& a, const media_info& b, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(a.container, b.container);
  EXPECT_EQ(a.bitrate_kbps, b.bitrate_kbps);
  EXPECT_EQ(a.video.width, b.video.width);
  EXPECT_EQ(a.video.height, b.video.height);
  EXPECT_EQ(a.video.aspect, b.video.aspect);
  EXPECT_EQ(a.video.frame_count, b.video.frame_count);
  EXPECT_EQ(a.video.duration, b.video.duration);
  EXPECT_EQ(a.video.fps, b.video.fps);
  EXPECT_EQ(a.video.codec, b.video.codec);
  EXPECT_EQ(a.video.codec_name, b.video.codec_name);
  EXPECT_EQ(a.video.present, b.video.present);
  EXPECT_EQ(a.video.supported, b.video.supported);
  EXPECT_EQ(a.video.bitrate_kbps, b.video.bitrate_kbps);
  EXPECT_EQ(a.audio.sample_count, b.audio.sample_count);
  EXPECT_EQ(a.audio.duration, b.audio.duration);
  EXPECT_EQ(a.audio.sample_rate, b.audio.sample_rate);
  EXPECT_EQ(a.audio.channels, b.audio.channels);
  EXPECT_EQ(a.audio.codec, b.audio.codec);
  EXPECT_EQ(a.audio.codec_name, b.audio.codec_name);
  EXPECT_EQ(a.audio.present, b.audio.present);
  EXPECT_EQ(a.audio.supported, b.audio.supported);
  EXPECT_EQ(a.audio.bitrate_kbps, b.audio.bitrate_kbps);
}

// What Ffmpeg_Probe gives for `path`, in the form of a chunked result.
inline ffmpeg_probe_result SingleProbe(const std::string& path,
                                       const ffmpeg_idle_handler& idle = {}) {
  ffmpeg_probe_result r;
  r.probed = true;
  // The result is marked probed even if the call throws, matching what a chunked run reports for
  // each of its files.
  try {
    r.ok = Ffmpeg_Probe(path, r.info, &r.error, idle);
  } catch (const std::system_error&) {
    r.started = false;
  }
  return r;
}

inline void ExpectSameResult(const ffmpeg_probe_result& chunked, const ffmpeg_probe_result& single,
                             const std::string& path) {
  SCOPED_TRACE(path);
  // Only the chunked side is checked for probed, since SingleProbe always sets it.
  EXPECT_TRUE(chunked.probed);
  EXPECT_EQ(chunked.started, single.started);
  EXPECT_EQ(chunked.ok, single.ok);
  EXPECT_EQ(chunked.error, single.error);
  ExpectSameInfo(chunked.info, single.info, path);
}

}  // namespace ffmpeg_test
