/*
 * Checks the ffmpeg argument text a job produces. Each test fills a job through the Ffmpeg_Set*
 * calls, builds it with Ffmpeg_BuildArgs against a set of encoder capabilities, and compares the
 * whole string, doubled spaces included. Capabilities come either from Ffmpeg_CapsFull or from
 * recorded encoder answers parsed by Ffmpeg_CapsFromText, so one job can be checked against
 * several installed encoders. BuildArgs also writes chosen and clamped values back into the job,
 * so several tests read job fields after building. The last tests compare the per-format texts of
 * args_text_table with a recorded fixture, with cases for newer formats and with cover pictures.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "args_text_table.h"
#include "encoder/ffmpeg_job.h"

namespace {

using setup_fn = std::function<void(ffmpeg_handle)>;

// Lets unique_ptr release jobs through Ffmpeg_Free, so a job is freed even when an ASSERT leaves a
// test early.
struct job_deleter {
  void operator()(ffmpeg_handle job) const { Ffmpeg_Free(job); }
};
using job_ptr = std::unique_ptr<ffmpeg_rec, job_deleter>;

job_ptr NewJob() {
  return job_ptr(Ffmpeg_Create());
}

// Runs setup on a fresh job and returns its arguments. Caps default to Ffmpeg_CapsFull, so only
// the encoder tests pass another set.
std::string Build(const setup_fn& setup, const ffmpeg_caps& caps = Ffmpeg_CapsFull()) {
  job_ptr job = NewJob();
  setup(job.get());
  return Ffmpeg_BuildArgs(job.get(), caps);
}

std::string ReadFixture(const char* name) {
  // Reads a recorded encoder answer whole, in binary so its line endings stay as recorded. A file
  // that cannot be opened gives an empty string rather than an error.
  std::ifstream in(std::string(FLENMARK_FIXTURES_DIR) + "/encoder_caps/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Debian 12's encoder, from its recorded answers: no libvo_aacenc, no -sameq, still -vol.
ffmpeg_caps Debian12Caps() {
  // The encoder list and the long help are parsed together. Which codecs exist, and whether -vol
  // is offered, come from these two texts.
  return Ffmpeg_CapsFromText(ReadFixture("ffmpeg-5.1-encoders.txt"),
                             ReadFixture("ffmpeg-5.1-help-long.txt"));
}

// A newer encoder that also dropped -vol.
ffmpeg_caps NoVolCaps() {
  ffmpeg_caps caps = Debian12Caps();
  // Only -vol is cleared. The encoder list stays that of Debian 12, so the aac substitution still
  // shows in the expected texts.
  caps.has_vol = false;
  return caps;
}

// The single-file job of the H.264 HD mobile format, filled as the batch driver fills it.
void MobileHdJob(ffmpeg_handle job) {
  Ffmpeg_AddInput(job, "in.mkv");
  Ffmpeg_SetOutputFile(job, "out.mp4");
  Ffmpeg_SetFormatId(job, 28);
  Ffmpeg_SetContainer(job, "mp4");
  Ffmpeg_SetVideoCodec(job, "libx264");
  // -1 asks for the automatic bit rate. With 1280x720 at 29.97 fps and format row 28 it comes out
  // as 2664k, the value AutomaticBitRates checks directly.
  Ffmpeg_SetVideoBitrate(job, -1);
  Ffmpeg_SetWidth(job, 1280);
  Ffmpeg_SetHeight(job, 720);
  Ffmpeg_SetFrameRate(job, 29.97);
  // Speed 1 with libx264 is printed as -preset medium.
  Ffmpeg_SetSpeed(job, 1);
  // libvo_aacenc is kept with full caps and replaced by aac where the encoder list lacks it.
  Ffmpeg_SetAudioCodec(job, "libvo_aacenc");
  Ffmpeg_SetSampleRate(job, 48000);
  Ffmpeg_SetChannels(job, 2);
  Ffmpeg_SetAudioBitrate(job, -1);
  // 100 percent is stored as 256 and printed as -vol 256.
  Ffmpeg_SetVolume(job, 100);
}

// Two AVI inputs merged with deinterlacing, starting 5 s in.
void MergeJob(ffmpeg_handle job) {
  Ffmpeg_AddInput(job, "1.avi");
  Ffmpeg_AddInput(job, "2.avi");
  Ffmpeg_SetOutputFile(job, "out.avi");
  Ffmpeg_SetFormatId(job, 3);
  Ffmpeg_SetContainer(job, "avi");
  // xvid is written as -vtag xvid with the mpeg4 encoder.
  Ffmpeg_SetVideoCodec(job, "xvid");
  Ffmpeg_SetVideoBitrate(job, 1000);
  Ffmpeg_SetWidth(job, 640);
  Ffmpeg_SetHeight(job, 480);
  Ffmpeg_SetFrameRate(job, 25);
  // With two inputs, deinterlacing joins the concat graph as yadif=1 instead of becoming a
  // -filter:v piece.
  Ffmpeg_SetDeinterlace(job, true);
  Ffmpeg_SetAudioCodec(job, "libmp3lame");
  Ffmpeg_SetSampleRate(job, 44100);
  Ffmpeg_SetChannels(job, 2);
  Ffmpeg_SetAudioBitrate(job, 128);
  Ffmpeg_SetVolume(job, 100);
  // Printed as -ss 5.00, after the filter graph, because the inputs are merged.
  Ffmpeg_SetStart(job, 5);
}

TEST(Job, OneFileGetsEveryVideoAndAudioSettingInOrder) {
  job_ptr job = NewJob();
  MobileHdJob(job.get());
  EXPECT_EQ(Ffmpeg_BuildArgs(job.get(), Ffmpeg_CapsFull()),
            "-y  -i \"in.mkv\"   -f mp4 -s 1280x720 -r 29.97 -c:v libx264 -b:v 2664k -preset "
            "medium -c:a libvo_aacenc -b:a 160k -ar 48000 -ac 2 -vol 256 \"out.mp4\"");
  // The automatic audio choice is stored back; the bit rate itself stays automatic.
  EXPECT_EQ(job->output.audio.sample_rate, 48000);
  EXPECT_EQ(job->output.audio.channels, 2);
  EXPECT_EQ(job->output.audio.bitrate_kbps, -1);
  // Both streams stay on, since a video and an audio codec were set.
  EXPECT_TRUE(job->video_on);
  EXPECT_TRUE(job->audio_on);
}

TEST(Job, MergeJoinsTheInputsInOneFilterGraphBeforeTheOutputSettings) {
  job_ptr job = NewJob();
  MergeJob(job.get());
  // Building also writes the -i list and the filter graph into job->inputs, which the next
  // expectation reads back.
  const std::string args = Ffmpeg_BuildArgs(job.get(), Ffmpeg_CapsFull());
  // Concat outputs video as [cv] so that yadif can turn it into [v]. Audio leaves concat as [a]
  // directly, because no audio filter follows.
  const std::string inputs =
      "-i \"1.avi\" -i \"2.avi\"  -filter_complex \"[0:v] [0:a] [1:v] [1:a] "
      "concat=n=2:unsafe=1:v=1:a=1 [cv] [a]; [cv]yadif=1[v]\" -map \"[v]\" -map \"[a]\"";
  EXPECT_EQ(job->inputs, inputs);
  EXPECT_EQ(args, "-y  " + inputs +
                      "  -ss 5.00 -f avi -s 640x480 -r 25.00 -vtag xvid -c:v mpeg4 -b:v 1000k "
                      "-c:a libmp3lame -b:a 128k -ar 44100 -ac 2 -vol 256 \"out.avi\"");
}

TEST(Job, AdaptedToInstalledEncoders) {
  // Debian 12: the AAC encoder is the built-in one; -vol is still there.
  EXPECT_EQ(Build(MobileHdJob, Debian12Caps()),
            "-y  -i \"in.mkv\"   -f mp4 -s 1280x720 -r 29.97 -c:v libx264 -b:v 2664k -preset "
            "medium -c:a aac -b:a 160k -ar 48000 -ac 2 -vol 256 \"out.mp4\"");
  // Without -vol, 100 % needs nothing at all.
  EXPECT_EQ(Build(MobileHdJob, NoVolCaps()),
            "-y  -i \"in.mkv\"   -f mp4 -s 1280x720 -r 29.97 -c:v libx264 -b:v 2664k -preset "
            "medium -c:a aac -b:a 160k -ar 48000 -ac 2 \"out.mp4\"");
  // ... and another volume becomes the volume filter.
  EXPECT_EQ(Build(
                [](ffmpeg_handle job) {
                  MobileHdJob(job);
                  Ffmpeg_SetVolume(job, 150);
                },
                NoVolCaps()),
            "-y  -i \"in.mkv\"   -f mp4 -s 1280x720 -r 29.97 -c:v libx264 -b:v 2664k -preset "
            "medium -c:a aac -b:a 160k -ar 48000 -ac 2 -filter:a volume=1.5 \"out.mp4\"");
  // In a merge the volume filter joins the graph after concat.
  EXPECT_EQ(Build(
                [](ffmpeg_handle job) {
                  MergeJob(job);
                  // At 50 percent, concat's audio is relabelled [ca] and volume=0.5 produces [a],
                  // so the -map pieces stay the same.
                  Ffmpeg_SetVolume(job, 50);
                },
                NoVolCaps()),
            "-y  -i \"1.avi\" -i \"2.avi\"  -filter_complex \"[0:v] [0:a] [1:v] [1:a] "
            "concat=n=2:unsafe=1:v=1:a=1 [cv] [ca]; [cv]yadif=1[v]; [ca]volume=0.5[a]\" -map "
            "\"[v]\" -map \"[a]\"  -ss 5.00 -f avi -s 640x480 -r 25.00 -vtag xvid -c:v mpeg4 "
            "-b:v 1000k -c:a libmp3lame -b:a 128k -ar 44100 -ac 2 \"out.avi\"");
  // -sameq has no replacement: the encoder keeps its default quality.
  const auto no_format = [](ffmpeg_handle job) {
    Ffmpeg_AddInput(job, "a");
    Ffmpeg_SetOutputFile(job, "o");
    Ffmpeg_SetVideoCodec(job, "mpeg4");
    Ffmpeg_SetVideoBitrate(job, -1);
  };
  // Format id stays -1 and the bit rate is automatic, so no format row supplies a rate: full caps
  // fall back to -sameq. No audio codec gives -an.
  EXPECT_EQ(Build(no_format, Ffmpeg_CapsFull()), "-y  -i \"a\"   -c:v mpeg4 -sameq -an \"o\"");
  // Debian 12's answers lack -sameq, so that piece is dropped.
  EXPECT_EQ(Build(no_format, Debian12Caps()), "-y  -i \"a\"   -c:v mpeg4 -an \"o\"");
}

// One row of ArgumentTexts: name is printed on failure, setup fills the job, and expected is the
// full text built with full caps.
struct text_case {
  const char* name;
  setup_fn setup;
  std::string expected;
};

TEST(Job, ArgumentTexts) {
  const text_case cases[] = {
      {"no inputs: range before the missing inputs",
       [](ffmpeg_handle j) {
         // With no inputs the range is still printed, before where the -i list would be. No codec
         // set gives -vn -an.
         Ffmpeg_SetStart(j, 12.5);
         Ffmpeg_SetDuration(j, 30);
         Ffmpeg_SetOutputFile(j, "o");
       },
       "-y  -ss 12.50 -t 30.00   -vn -an \"o\""},
      {"one input: range before -i",
       [](ffmpeg_handle j) {
         Ffmpeg_AddInput(j, "a");
         Ffmpeg_SetStart(j, 12.5);
         Ffmpeg_SetDuration(j, 30);
         Ffmpeg_SetOutputFile(j, "o");
       },
       "-y  -ss 12.50 -t 30.00 -i \"a\"   -vn -an \"o\""},
      {"audio-only merge: range after the filter",
       [](ffmpeg_handle j) {
         // With two inputs the range moves after the filter graph. Only audio streams enter concat
         // (v=0), because no video codec is set.
         Ffmpeg_AddInput(j, "a");
         Ffmpeg_AddInput(j, "b");
         Ffmpeg_SetStart(j, 12.5);
         Ffmpeg_SetDuration(j, 30);
         Ffmpeg_SetAudioCodec(j, "mp2");
         Ffmpeg_SetOutputFile(j, "o");
       },
       "-y  -i \"a\" -i \"b\"  -filter_complex \"[0:a] [1:a] concat=n=2:unsafe=1:v=0:a=1 [a]\" "
       "-map \"[a]\"  -ss 12.50 -t 30.00 -vn -c:a mp2 \"o\""},
      {"video-only merge without deinterlacing",
       [](ffmpeg_handle j) {
         Ffmpeg_AddInput(j, "a");
         Ffmpeg_AddInput(j, "b");
         Ffmpeg_AddInput(j, "c");
         Ffmpeg_SetVideoCodec(j, "mpeg4");
         Ffmpeg_SetOutputFile(j, "o");
       },
       "-y  -i \"a\" -i \"b\" -i \"c\"  -filter_complex \"[0:v] [1:v] [2:v] "
       "concat=n=3:unsafe=1:v=1:a=0 [v]\" -map \"[v]\"  -c:v mpeg4 -an \"o\""},
      {"DVD size is fixed, frame rate and bit rate clamped",
       [](ffmpeg_handle j) {
         // Row 40 allows only 720x576, so the given 640x480 is replaced. 9000 kbps is lowered to
         // 8000, and 23.976 is printed with two decimals as 23.98.
         Ffmpeg_SetFormatId(j, 40);
         Ffmpeg_SetVideoCodec(j, "mpeg2video");
         Ffmpeg_SetWidth(j, 640);
         Ffmpeg_SetHeight(j, 480);
         Ffmpeg_SetFrameRate(j, 23.976);
         Ffmpeg_SetVideoBitrate(j, 9000);
         Ffmpeg_SetOutputFile(j, "o");
       },
       "-y    -s 720x576 -r 23.98 -c:v mpeg2video -b:v 8000k -an \"o\""},
      {"automatic video bit rate of format 0",
       [](ffmpeg_handle j) {
         // Format 0 at 640x360 and 25 fps gives an automatic 833k.
         Ffmpeg_SetFormatId(j, 0);
         Ffmpeg_SetVideoCodec(j, "libx264");
         Ffmpeg_SetVideoBitrate(j, -1);
         Ffmpeg_SetWidth(j, 640);
         Ffmpeg_SetHeight(j, 360);
         Ffmpeg_SetFrameRate(j, 25);
         Ffmpeg_SetOutputFile(j, "o");
       },
       "-y    -s 640x360 -r 25.00 -c:v libx264 -b:v 833k -an \"o\""},
      {"automatic video bit rate of ProRes, the row whose id is out of sequence",
       [](ffmpeg_handle j) {
         // Id 42 is found through Ffmpeg_PresetRowOfId, not by its position in the table.
         Ffmpeg_SetFormatId(j, 42);
         Ffmpeg_SetVideoCodec(j, "prores_ks");
         Ffmpeg_SetVideoBitrate(j, -1);
         Ffmpeg_SetWidth(j, 1280);
         Ffmpeg_SetHeight(j, 720);
         Ffmpeg_SetFrameRate(j, 25);
         Ffmpeg_SetOutputFile(j, "o");
       },
       "-y    -s 1280x720 -r 25.00 -c:v prores_ks -b:v 6666k -an \"o\""},
      {"automatic video bit rate without a format row",
       [](ffmpeg_handle j) {
         // No row exists for 999, so the automatic rate has no table and falls back to -sameq with
         // full caps.
         Ffmpeg_SetFormatId(j, 999);
         Ffmpeg_SetVideoCodec(j, "libx264");
         Ffmpeg_SetVideoBitrate(j, -1);
         Ffmpeg_SetOutputFile(j, "o");
       },
       "-y    -c:v libx264 -sameq -an \"o\""},
      {"video bit rate 0 and other negatives give no piece",
       [](ffmpeg_handle j) {
         Ffmpeg_SetFormatId(j, 0);
         Ffmpeg_SetVideoCodec(j, "libx264");
         // Any rate below -1, like 0, prints no -b:v at all.
         Ffmpeg_SetVideoBitrate(j, -2);
         Ffmpeg_SetOutputFile(j, "o");
       },
       "-y    -c:v libx264 -an \"o\""},
      {"codec names: xvid tag, speed looked up as set",
       [](ffmpeg_handle j) {
         // The codec is printed lowercase, but the speed lookup uses the name as set, so no
         // -preset follows.
         Ffmpeg_SetVideoCodec(j, "LIBX264");
         Ffmpeg_SetSpeed(j, 1);
         Ffmpeg_SetOutputFile(j, "o");
       },
       "-y    -c:v libx264 -an \"o\""},
      {"XviD", [](ffmpeg_handle j) { Ffmpeg_SetVideoCodec(j, "XviD"); },
       "-y    -vtag xvid -c:v mpeg4 -an \"\""},
      {"divx", [](ffmpeg_handle j) { Ffmpeg_SetVideoCodec(j, "divx"); },
       "-y    -vtag divx -c:v mpeg4 -an \"\""},
      {"libvpx maximum speed",
       [](ffmpeg_handle j) {
         // Speed 8 with libvpx gives -quality realtime -speed 16. No output file was set, so the
         // name prints as an empty quoted string.
         Ffmpeg_SetVideoCodec(j, "libvpx");
         Ffmpeg_SetSpeed(j, 8);
       },
       "-y    -c:v libvpx -quality realtime -speed 16 -an \"\""},
      {"libvpx slow and libx264 fast",
       [](ffmpeg_handle j) {
         Ffmpeg_SetVideoCodec(j, "libvpx");
         // Speed 2 with libvpx gives -quality good -cpu-used 0.
         Ffmpeg_SetSpeed(j, 2);
       },
       "-y    -c:v libvpx -quality good -cpu-used 0 -an \"\""},
      {"libx264 speed 4",
       [](ffmpeg_handle j) {
         Ffmpeg_SetVideoCodec(j, "libx264");
         Ffmpeg_SetSpeed(j, 4);
       },
       "-y    -c:v libx264 -preset faster -an \"\""},
      {"unknown speed code",
       [](ffmpeg_handle j) {
         Ffmpeg_SetVideoCodec(j, "libx264");
         // Speed 3 has no entry for libx264, so no speed piece is printed.
         Ffmpeg_SetSpeed(j, 3);
       },
       "-y    -c:v libx264 -an \"\""},
      {"deinterlacing a single input",
       [](ffmpeg_handle j) {
         Ffmpeg_AddInput(j, "a");
         Ffmpeg_SetVideoCodec(j, "mpeg4");
         // A single input is deinterlaced with -filter:v yadif after the codec, not in a graph.
         Ffmpeg_SetDeinterlace(j, true);
       },
       "-y  -i \"a\"   -c:v mpeg4 -filter:v yadif -an \"\""},
      {"pcm never gets a bit rate",
       [](ffmpeg_handle j) {
         Ffmpeg_SetFormatId(j, 13);
         // pcm is written as pcm_s16le, and the 320 given is dropped.
         Ffmpeg_SetAudioCodec(j, "pcm");
         Ffmpeg_SetAudioBitrate(j, 320);
         Ffmpeg_SetSampleRate(j, 44100);
         Ffmpeg_SetChannels(j, 2);
       },
       "-y    -vn -c:a pcm_s16le -ar 44100 -ac 2 \"\""},
      {"FLAC without a format row",
       [](ffmpeg_handle j) {
         // Without a format row, FLAC gets no bit rate. With no rate or channels set, it also gets
         // no -ar or -ac.
         Ffmpeg_SetAudioCodec(j, "FLAC");
         Ffmpeg_SetAudioBitrate(j, 320);
       },
       "-y    -vn -c:a flac \"\""},
      {"flash MP3 moves to an allowed rate",
       [](ffmpeg_handle j) {
         Ffmpeg_SetFormatId(j, 11);
         // The flv variant prints as libmp3lame, 48000 Hz is moved to 44100, and the automatic
         // pick is 160k.
         Ffmpeg_SetAudioCodec(j, "libmp3lame_flv");
         Ffmpeg_SetAudioBitrate(j, -1);
         Ffmpeg_SetSampleRate(j, 48000);
         Ffmpeg_SetChannels(j, 2);
       },
       "-y    -vn -c:a libmp3lame -b:a 160k -ar 44100 -ac 2 \"\""},
      {"AC-3 at 22050 Hz moves to 32000 Hz",
       [](ffmpeg_handle j) {
         Ffmpeg_SetFormatId(j, 20);
         // 22050 Hz is not kept for AC-3, so the rate moves to 32000 Hz with a 64k mono bit rate.
         Ffmpeg_SetAudioCodec(j, "ac3_fixed");
         Ffmpeg_SetAudioBitrate(j, -1);
         Ffmpeg_SetSampleRate(j, 22050);
         Ffmpeg_SetChannels(j, 1);
       },
       "-y    -vn -c:a ac3_fixed -b:a 64k -ar 32000 -ac 1 \"\""},
      {"given audio bit rate is not clamped",
       [](ffmpeg_handle j) {
         Ffmpeg_SetFormatId(j, 15);
         Ffmpeg_SetAudioCodec(j, "libmp3lame");
         // A rate the user gives is printed as is, even 999k.
         Ffmpeg_SetAudioBitrate(j, 999);
       },
       "-y    -vn -c:a libmp3lame -b:a 999k \"\""},
      {"automatic audio without source values gives no bit rate",
       [](ffmpeg_handle j) {
         Ffmpeg_SetFormatId(j, 15);
         Ffmpeg_SetAudioCodec(j, "libmp3lame");
         // No sample rate is known, so the automatic choice yields no bit rate to print.
         Ffmpeg_SetAudioBitrate(j, -1);
       },
       "-y    -vn -c:a libmp3lame \"\""},
      {"volume 150 %",
       [](ffmpeg_handle j) {
         Ffmpeg_SetAudioCodec(j, "mp2");
         Ffmpeg_SetVolume(j, 150);
       },
       "-y    -vn -c:a mp2 -vol 384 \"\""},
      {"volume below 0 %",
       [](ffmpeg_handle j) {
         Ffmpeg_SetAudioCodec(j, "mp2");
         // Negative percentages are clamped to -vol 0.
         Ffmpeg_SetVolume(j, -5);
       },
       "-y    -vn -c:a mp2 -vol 0 \"\""},
      {"volume not given", [](ffmpeg_handle j) { Ffmpeg_SetAudioCodec(j, "mp2"); },
       "-y    -vn -c:a mp2 \"\""},
  };
  // Every case builds with full caps, and the case name goes with any failure.
  for (const text_case& c : cases) EXPECT_EQ(Build(c.setup), c.expected) << c.name;
}

TEST(Job, ClampsAreStoredBack) {
  job_ptr job = NewJob();
  Ffmpeg_SetFormatId(job.get(), 40);  // DVD PAL: 720 x 576 only
  Ffmpeg_SetVideoCodec(job.get(), "mpeg2video");
  Ffmpeg_SetWidth(job.get(), 640);  // height left at 0: no size piece, width still clamped
  // 100 fps is lowered to 60 and 10 kbps raised to 2500, and BuildArgs stores both back in the
  // job.
  Ffmpeg_SetFrameRate(job.get(), 100);
  Ffmpeg_SetVideoBitrate(job.get(), 10);
  const std::string args = Ffmpeg_BuildArgs(job.get(), Ffmpeg_CapsFull());
  // The size piece needs both dimensions, so it is left out.
  EXPECT_EQ(args.find(" -s "), std::string::npos);
  EXPECT_EQ(job->output.video.width, 720);
  EXPECT_EQ(job->output.video.height, 0);
  EXPECT_EQ(job->output.video.fps, 60.0);
  EXPECT_EQ(job->output.video.bitrate_kbps, 2500);

  // A job keeps what a conversion left in it; a merge filter is built once.
  Ffmpeg_AddInput(job.get(), "a");
  Ffmpeg_AddInput(job.get(), "b");
  // Building again after adding two inputs turns the list into a video-only concat graph, kept in
  // job->inputs.
  Ffmpeg_BuildArgs(job.get(), Ffmpeg_CapsFull());
  EXPECT_EQ(job->inputs,
            "-i \"a\" -i \"b\"  -filter_complex \"[0:v] [1:v] concat=n=2:unsafe=1:v=1:a=0 [v]\" "
            "-map \"[v]\"");
  // ClearInputs empties both the text and the count, so the job can take other inputs.
  Ffmpeg_ClearInputs(job.get());
  EXPECT_EQ(job->inputs, "");
  EXPECT_EQ(job->input_count, 0);
}

TEST(Job, CreateAndSetters) {
  job_ptr job = NewJob();
  // A new job starts with no format (-1), no volume (-1), both streams on and empty output fields.
  EXPECT_EQ(job->format_id, -1);
  EXPECT_EQ(job->volume, -1);
  EXPECT_TRUE(job->video_on);
  EXPECT_TRUE(job->audio_on);
  EXPECT_EQ(job->input_count, 0);
  EXPECT_EQ(job->output.video.width, 0);
  EXPECT_EQ(job->output.audio.codec, "");
  EXPECT_FALSE(job->deinterlace);

  // Channels above 2 are reduced to 2, and anything below 1 is raised to 1.
  const std::pair<int, int> channels[] = {{6, 2}, {2, 2}, {1, 1}, {0, 1}, {-3, 1}};
  for (auto [in, out] : channels) {
    Ffmpeg_SetChannels(job.get(), in);
    EXPECT_EQ(job->output.audio.channels, out) << in;
  }
  // Percent is scaled by 2.56 and rounded: 150 gives 384, 1 gives 2.56 and so 3, 33 gives 84.48
  // and so 84. Results are clamped to 0..1024, so 401 gives 1024 like 400.
  const std::pair<int, int> volumes[] = {{100, 256}, {150, 384}, {400, 1024}, {401, 1024},
                                         {-5, 0},    {0, 0},     {1, 3},      {33, 84}};
  for (auto [in, out] : volumes) {
    Ffmpeg_SetVolume(job.get(), in);
    EXPECT_EQ(job->volume, out) << in;
  }
  Ffmpeg_SetVideoBitrate(job.get(), -1);
  EXPECT_EQ(job->output.video.bitrate_kbps, -1);
  Ffmpeg_SetAudioBitrate(job.get(), -1);
  EXPECT_EQ(job->output.audio.bitrate_kbps, -1);

  // Names longer than 255 characters are cut to 255.
  const std::string long_name(300, 'x');
  Ffmpeg_SetContainer(job.get(), long_name);
  Ffmpeg_SetVideoCodec(job.get(), long_name);
  Ffmpeg_SetAudioCodec(job.get(), long_name);
  EXPECT_EQ(job->output.container.size(), 255u);
  EXPECT_EQ(job->output.video.codec.size(), 255u);
  EXPECT_EQ(job->output.audio.codec.size(), 255u);

  // An input is appended as -i with the name in quotes, so spaces survive, plus a trailing space,
  // and the count rises by one.
  Ffmpeg_AddInput(job.get(), "a b.mkv");
  EXPECT_EQ(job->inputs, "-i \"a b.mkv\" ");
  EXPECT_EQ(job->input_count, 1);
}

TEST(Job, AutomaticBitRates) {
  ffmpeg_preset row{};
  // Ffmpeg_PresetRowOfId maps a format id to its table row. GetPreset fails on a bad row, which
  // stops the test.
  ASSERT_TRUE(Ffmpeg_GetPreset(Ffmpeg_PresetRowOfId(28), row));
  // For row 28 the automatic rate is kept within 768 to 5000 kbps, so tiny and huge frames hit the
  // bounds.
  EXPECT_EQ(Ffmpeg_AutoVideoBitrate(row, 1280, 720, 29.97), 2664);
  EXPECT_EQ(Ffmpeg_AutoVideoBitrate(row, 64, 64, 1), 768);        // clamped up
  EXPECT_EQ(Ffmpeg_AutoVideoBitrate(row, 4096, 4096, 30), 5000);  // clamped down

  // Each case gives a format id and the source rate and channels, then the expected bit rate and
  // the rate and channels AutoAudio writes back.
  struct audio_case {
    int id, rate, channels;
    int want_kbps, want_rate, want_channels;
  };
  const audio_case cases[] = {
      {28, 48000, 2, 160, 48000, 2},  // target 168
      {26, 44100, 2, 80, 44100, 2},   // target 84
      {19, 22050, 1, 48, 22050, 1},   // MP2, target 46
      {19, 8000, 1, 32, 16000, 1},    // MP2 has nothing at 8000 Hz: moves up
      {20, 48000, 6, 192, 48000, 2},  // AC3: six channels score as the stereo candidates
      {17, 22050, 1, 32, 22050, 1},   // AAC, target 30
      {22, 44100, 2, -1, 44100, 2},   // FLAC: no choice to make
      {15, 0, 2, -1, 0, 2},           // nothing known about the source
      // 192 kHz is above every rate: 48000 and 24000 Hz tie, and the last one tried wins.
      {27, 192000, 1, 64, 48000, 1},
      {27, 192000, 2, 128, 48000, 2},
  };
  for (const audio_case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "id " << c.id << ", " << c.rate << " Hz, " << c.channels << " ch");
    ASSERT_TRUE(Ffmpeg_GetPreset(Ffmpeg_PresetRowOfId(c.id), row));
    // Copies are passed, because AutoAudio changes rate and channels in place.
    int rate = c.rate, channels = c.channels;
    EXPECT_EQ(Ffmpeg_AutoAudio(rate, channels, row), c.want_kbps);
    EXPECT_EQ(rate, c.want_rate);
    EXPECT_EQ(channels, c.want_channels);
  }

  // Scores: exact source match, a lower rate, one channel more, no target.
  EXPECT_EQ(Ffmpeg_AudioScore(48000, 2, 160, 48000, 2, 168), 255 * 256 + 243);
  EXPECT_EQ(Ffmpeg_AudioScore(44100, 2, 168, 48000, 2, 168), (66 + 80 + 75) * 256 + 255);
  EXPECT_EQ(Ffmpeg_AudioScore(48000, 2, 160, 48000, 1, 0), (100 + 39 + 75) * 256);
  // The rate part lands on 12.5 exactly: halves go to even.
  EXPECT_EQ(Ffmpeg_AudioScore(64000, 2, 0, 8000, 2, 0), (12 + 80 + 75) * 256);
}

TEST(Job, NumbersIgnoreTheLocale) {
  // The text setlocale returns may be overwritten by the next call, so it is copied before
  // switching.
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  // Skipped where the German locale is missing. In that locale, formatting that followed it would
  // print decimal commas.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale here";
  const std::string args = Build([](ffmpeg_handle j) {
    Ffmpeg_AddInput(j, "a");
    Ffmpeg_SetStart(j, 1234.5);
    Ffmpeg_SetVideoCodec(j, "mpeg4");
    Ffmpeg_SetFrameRate(j, 23.976);
  });
  // Restored right after building, so later tests run in the saved locale whatever the result.
  std::setlocale(LC_ALL, saved.c_str());
  // Decimal points, not commas: 1234.50 and 23.98.
  EXPECT_EQ(args, "-y  -ss 1234.50 -i \"a\"   -r 23.98 -c:v mpeg4 -an \"\"");
}

}  // namespace

namespace {

// Same as ReadFixture, but reads from the directory of recorded argument texts.
std::string ReadEncoderFixture(const char* name) {
  std::ifstream in(std::string(FLENMARK_FIXTURES_DIR) + "/encoder/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The job of a format's table row for one input, as the batch driver fills it.
std::string FormatText(std::int32_t id, const args_text_table::input& in,
                       const setup_fn& more = {}) {
  // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void.
  ffmpeg_preset p{};
  EXPECT_TRUE(Ffmpeg_GetPreset(Ffmpeg_PresetRowOfId(id), p));
  job_ptr job = NewJob();
  Ffmpeg_AddInput(job.get(), in.name);
  // Fill sets the job's output from the row and the input, including the out.tmp name seen in the
  // expected texts. more then changes the job before the build.
  args_text_table::Fill(job.get(), p, in, 100);
  if (more) more(job.get());
  return Ffmpeg_BuildArgs(job.get(), Ffmpeg_CapsFull());
}

// A video input at 1280x720 and 29.97 fps with 48 kHz stereo audio. kSong and kVoice have no
// picture size or frame rate and differ in rate and channels.
constexpr args_text_table::input kClip{"clip.mkv", true, 1280, 720, 29.97, 48000, 2};
constexpr args_text_table::input kSong{"song.flac", false, 0, 0, 0, 44100, 2};
constexpr args_text_table::input kVoice{"voice.wav", false, 0, 0, 0, 22050, 1};

}  // namespace

// Newer formats and covers change no text of the older formats, for every encoder the text is
// adapted to: the texts were recorded before they were added.
TEST(Job, TheOlderFormatsKeepTheirArgumentTexts) {
  ffmpeg_caps no_vol = Debian12Caps();
  no_vol.has_vol = false;
  // The three sets of texts are joined under header lines in a fixed order, so the fixture must
  // hold them in this same order.
  const std::string now = "# full\n" + args_text_table::Texts(Ffmpeg_CapsFull()) + "# debian 12\n" +
                          args_text_table::Texts(Debian12Caps()) + "# no -vol\n" +
                          args_text_table::Texts(no_vol);
  const std::string recorded = ReadEncoderFixture("args_43_formats.txt");
  // An empty fixture means the file was not read, and the comparison would then only report a
  // missing text.
  ASSERT_FALSE(recorded.empty());
  EXPECT_EQ(now, recorded);
}

TEST(Job, NewerFormatsTexts) {
  struct text_case {
    const char* what;
    std::int32_t id;
    args_text_table::input in;
    setup_fn more;
    const char* args;
  };
  const text_case cases[] = {
      {"H.265 tagged hvc1 for phones, x265's quiet log",
       43,
       kClip,
       {},
       "-y  -i \"clip.mkv\"   -f mp4 -s 1280x720 -r 29.97 -c:v libx265 -b:v 2997k -preset "
       "veryfast -tag:v hvc1 -x265-params log-level=error -c:a aac -b:a 128k -ar 48000 -ac 2 -vol "
       "256 \"out.tmp\""},
      {"AV1 and Opus in Matroska",
       44,
       kClip,
       {},
       "-y  -i \"clip.mkv\"   -f matroska -s 1280x720 -r 29.97 -c:v libsvtav1 -b:v 2197k -preset 8 "
       "-c:a libopus -b:a 96k -ar 48000 -ac 2 -vol 256 \"out.tmp\""},
      {"VP9 with row threads and a faster cpu-used than its default",
       46,
       kClip,
       {},
       "-y  -i \"clip.mkv\"   -f webm -s 1280x720 -r 29.97 -c:v libvpx-vp9 -b:v 2797k -quality "
       "good -cpu-used 4 -row-mt 1 -c:a libopus -b:a 96k -ar 48000 -ac 2 -vol 256 \"out.tmp\""},
      {"the slow speed of SVT-AV1", 52, kClip, [](ffmpeg_handle j) { Ffmpeg_SetSpeed(j, 2); },
       "-y  -i \"clip.mkv\"   -f webm -s 1280x720 -r 29.97 -c:v libsvtav1 -b:v 1465k -preset 6 "
       "-c:a libopus -b:a 96k -ar 48000 -ac 2 -vol 256 \"out.tmp\""},
      {"Opus of a 44.1 kHz song: its automatic choice is 48 kHz",
       47,
       kSong,
       {},
       "-y  -i \"song.flac\"   -f opus -vn -c:a libopus -b:a 96k -ar 48000 -ac 2 -vol 256 "
       "\"out.tmp\""},
      {"Opus at a chosen bit rate still never gets a rate it refuses", 47, kSong,
       [](ffmpeg_handle j) { Ffmpeg_SetAudioBitrate(j, 128); },
       "-y  -i \"song.flac\"   -f opus -vn -c:a libopus -b:a 128k -ar 48000 -ac 2 -vol 256 "
       "\"out.tmp\""},
      {"Opus of 22.05 kHz mono", 47, kVoice, [](ffmpeg_handle j) { Ffmpeg_SetAudioBitrate(j, 32); },
       "-y  -i \"voice.wav\"   -f opus -vn -c:a libopus -b:a 32k -ar 24000 -ac 1 -vol 256 "
       "\"out.tmp\""},
      {"Apple Lossless takes no bit rate", 48, kSong,
       [](ffmpeg_handle j) { Ffmpeg_SetAudioBitrate(j, 256); },
       "-y  -i \"song.flac\"   -f mp4 -vn -c:a alac -ar 44100 -ac 2 -vol 256 \"out.tmp\""},
  };
  // Each case fills the row for its input, applies more if given, and builds with full caps.
  for (const text_case& c : cases) EXPECT_EQ(FormatText(c.id, c.in, c.more), c.args) << c.what;
}

// A cover picture goes along into the containers that hold one (MP3, M4A, FLAC), as a copy
// of the picture; every other text is the text of an input without a cover.
TEST(Job, CoverPictureWhereTheContainerHoldsOne) {
  // Makes a setup that marks the given stream index of the input as a cover with the given picture
  // codec.
  const auto cover = [](std::int32_t index, const char* codec) {
    return [=](ffmpeg_handle j) { Ffmpeg_SetCover(j, index, codec); };
  };
  // Stands in for " -vn " in the expected text: the first audio stream and stream 1 are mapped,
  // and the picture is copied and marked as attached.
  const std::string keep = " -map 0:a:0 -map 0:1 -c:v copy -disposition:v attached_pic ";
  for (const std::int32_t id : {15, 17, 22, 48}) {  // MP3, AAC, FLAC, ALAC
    SCOPED_TRACE(id);
    std::string want = FormatText(id, kSong);
    // The cover text replaces -vn, which is 5 characters long with its two spaces.
    const std::size_t vn = want.find(" -vn ");
    ASSERT_NE(vn, std::string::npos);
    want.replace(vn, 5, keep);
    EXPECT_EQ(FormatText(id, kSong, cover(1, "mjpeg")), want);
    EXPECT_EQ(FormatText(id, kSong, cover(1, "png")), want);
    // A picture codec not every such container takes is left out.
    EXPECT_EQ(FormatText(id, kSong, cover(1, "bmp")), FormatText(id, kSong));
  }
  // Containers without a place for a picture, a merge and a video output: no change.
  for (const std::int32_t id : {16, 18, 19, 20, 21, 23, 47})  // OGG .. WAV, Opus
    EXPECT_EQ(FormatText(id, kSong, cover(1, "mjpeg")), FormatText(id, kSong)) << id;
  // A video output from format 0 ignores the cover.
  EXPECT_EQ(FormatText(0, kClip, cover(2, "mjpeg")), FormatText(0, kClip));
  // Adding the same file again makes a merge, and the cover is then dropped.
  EXPECT_EQ(FormatText(15, kSong,
                       [&](ffmpeg_handle j) {
                         Ffmpeg_AddInput(j, "song.flac");
                         Ffmpeg_SetCover(j, 1, "mjpeg");
                       }),
            FormatText(15, kSong, [&](ffmpeg_handle j) { Ffmpeg_AddInput(j, "song.flac"); }));
  // The stream number is the file's own.
  EXPECT_NE(FormatText(22, kSong, cover(3, "png")).find(" -map 0:a:0 -map 0:3 -c:v copy"),
            std::string::npos);
}
