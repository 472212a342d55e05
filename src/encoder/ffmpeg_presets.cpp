// The built-in output formats and the audio tables: constant data, read without allocation.
#include "encoder/ffmpeg_presets.h"
#include "foundation/string_utils.h"

#include <array>

// The tables' entries name only the fields they set; the others take the defaults of their
// declaration, which is what an omitted designated initializer means.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Used as the lowest frame rate of the MPEG-1, MPEG-2 and DVD rows. Ffmpeg_NormalizeVideo also
// uses it as the lower clamp for mpeg1video and mpeg2video, so a 23.976 input is kept and anything
// slower is raised to it.
constexpr double kNtscFilm = 23.976023976023978;  // 24000/1001

// The fixed frame rate of the DVD NTSC row. The static_assert after the table checks that the row
// still carries exactly this constant.
constexpr double kNtscVideo = 29.97002997002997;  // 30000/1001

// The automatic video bit rate of the H.264 formats, and of the newer codecs, which reach the
// same picture at a lower rate (measured by bench/codecs: size, SSIM and time against H.264).
constexpr double kH264Factor = 0.14467592592592593;
// Equal to the literal factor that the Mobile and Web H.264 and VP8 rows spell out. The Mobile and
// Web H.265, VP9 and AV1 rows multiply it by their share below. For example, AV1 HD and AV1 FullHD
// get 0.09645061728395062 × 0.55 ≈ 0.05305.
constexpr double kH264WebFactor = 0.09645061728395062;
// The part of an H.264 factor that the HEVC rows keep. MP4 HEVC gets 0.14467592592592593 × 0.75 ≈
// 0.10851, and H.265 HD gets 0.09645061728395062 × 0.75 ≈ 0.07234. Both products are worked out at
// compile time because the table is constexpr.
constexpr double kHevcShare = 0.75;
// The AV1 share. MKV AV1 and MP4 AV1 get 0.14467592592592593 × 0.55 ≈ 0.07957, and AV1 HD and AV1
// FullHD get ≈ 0.05305 from the web factor.
constexpr double kAv1Share = 0.55;
// The VP9 share: ≈ 0.10127 for WebM VP9 and ≈ 0.06752 for VP9 HD and VP9 FullHD. In kPresets
// below, a row's position and its id differ. Every function taking an index works by position,
// while custom profiles match by id. Audio-only rows set no video fields, so those fields keep the
// defaults of the ffmpeg_preset declaration.
constexpr double kVp9Share = 0.7;

// One entry per format; the table's order is the order of the rows (a format's place among
// the offered ones follows its category). A new format takes the next free id, goes at the end
// and names only the values that differ from an audio-only format's defaults.
// clang-format off
constexpr auto kPresets = std::to_array<ffmpeg_preset>({
    {.id = 0, .name = "MPEG-4", .description = "H.264 AVC video, AAC audio", .category = kCategoryVideo, .extension = "mp4", .container = "mp4",
     .video_codec = "libx264", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 8, .max_video_bitrate = 40000, .video_bitrate_factor = 0.14467592592592593, .speed_mask = 15, .speed = 1,
     .audio_codec = "libvo_aacenc", .min_audio_bitrate = 32, .max_audio_bitrate = 320, .audio_bitrate_factor = 0.6666666666666666, .audio_class = kAudioClassAac},  // row 0
    {.id = 1, .name = "WebM", .description = "VP8 video, Vorbis audio", .category = kCategoryVideo, .extension = "webm", .container = "webm",
     .video_codec = "libvpx", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 8, .max_video_bitrate = 40000, .video_bitrate_factor = 0.14467592592592593, .speed_mask = 15, .speed = 1,
     .audio_codec = "libvorbis", .min_audio_bitrate = 45, .max_audio_bitrate = 500, .audio_bitrate_factor = 0.6666666666666666, .audio_class = kAudioClassVorbis},  // row 1
    {.id = 2, .name = "MKV", .description = "H.264 AVC video, Vorbis audio", .category = kCategoryVideo, .extension = "mkv", .container = "matroska",
     .video_codec = "libx264", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 8, .max_video_bitrate = 40000, .video_bitrate_factor = 0.14467592592592593, .speed_mask = 15, .speed = 1,
     .audio_codec = "libvorbis", .min_audio_bitrate = 45, .max_audio_bitrate = 500, .audio_bitrate_factor = 0.6666666666666666, .audio_class = kAudioClassVorbis},  // row 2
    {.id = 3, .name = "AVI", .description = "XVID video, MP3 audio", .category = kCategoryVideo, .extension = "avi", .container = "avi",
     .video_codec = "xvid", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 64, .max_video_bitrate = 20000, .video_bitrate_factor = 0.28935185185185186,
     .audio_codec = "libmp3lame", .min_audio_bitrate = 32, .max_audio_bitrate = 320, .audio_bitrate_factor = 0.8333333333333334, .audio_class = kAudioClassMp3},  // row 3
    {.id = 4, .name = "AVI", .description = "DIVX video, MP3 audio", .category = kCategoryVideo, .extension = "avi", .container = "avi",
     .video_codec = "divx", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 64, .max_video_bitrate = 20000, .video_bitrate_factor = 0.28935185185185186,
     .audio_codec = "libmp3lame", .min_audio_bitrate = 32, .max_audio_bitrate = 320, .audio_bitrate_factor = 0.8333333333333334, .audio_class = kAudioClassMp3},  // row 4
    {.id = 5, .name = "MOV", .description = "H.263 video, AAC audio", .category = kCategoryVideo, .extension = "mov", .container = "mov",
     .video_codec = "mpeg4", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 64, .max_video_bitrate = 20000, .video_bitrate_factor = 0.28935185185185186,
     .audio_codec = "libvo_aacenc", .min_audio_bitrate = 32, .max_audio_bitrate = 320, .audio_bitrate_factor = 0.6666666666666666, .audio_class = kAudioClassAac},  // row 5
    {.id = 6, .name = "3GP", .description = "H.263 video, AAC audio", .category = kCategoryVideo, .extension = "3gp", .container = "3gp",
     .video_codec = "mpeg4", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 64, .max_video_bitrate = 20000, .video_bitrate_factor = 0.28935185185185186,
     .audio_codec = "libvo_aacenc", .min_audio_bitrate = 32, .max_audio_bitrate = 320, .audio_bitrate_factor = 0.6666666666666666, .audio_class = kAudioClassAac},  // row 6
    {.id = 7, .name = "OGV", .description = "Theora video, Vorbis audio", .category = kCategoryVideo, .extension = "ogv", .container = "ogg",
     .video_codec = "libtheora", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 64, .max_video_bitrate = 20000, .video_bitrate_factor = 0.28935185185185186,
     .audio_codec = "libvorbis", .min_audio_bitrate = 45, .max_audio_bitrate = 500, .audio_bitrate_factor = 0.6666666666666666, .audio_class = kAudioClassVorbis},  // row 7
    {.id = 8, .name = "WMV 7", .description = "WMV-1 video, WMA-2 audio", .category = kCategoryVideo, .extension = "wmv", .container = "asf",
     .video_codec = "wmv1", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 64, .max_video_bitrate = 20000, .video_bitrate_factor = 0.28935185185185186,
     .audio_codec = "wmav2", .min_audio_bitrate = 32, .max_audio_bitrate = 256, .audio_bitrate_factor = 0.8333333333333334, .audio_class = kAudioClassWma2},  // row 8
    {.id = 9, .name = "MPEG-1", .description = "MPEG-1 video, MP2 audio", .category = kCategoryVideo, .extension = "mpg", .container = "mpeg",
     .video_codec = "mpeg1video", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = kNtscFilm, .max_fps = 60.0, .min_video_bitrate = 64, .max_video_bitrate = 20000, .video_bitrate_factor = 0.4050925925925926,
     .audio_codec = "mp2", .min_audio_bitrate = 32, .max_audio_bitrate = 320, .audio_bitrate_factor = 1.0, .audio_class = kAudioClassMp2},  // row 9
    {.id = 10, .name = "MPEG-2", .description = "MPEG-2 video, MP2 audio", .category = kCategoryVideo, .extension = "mpg", .container = "vob",
     .video_codec = "mpeg2video", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = kNtscFilm, .max_fps = 60.0, .min_video_bitrate = 64, .max_video_bitrate = 20000, .video_bitrate_factor = 0.4050925925925926,
     .audio_codec = "mp2", .min_audio_bitrate = 32, .max_audio_bitrate = 320, .audio_bitrate_factor = 1.0, .audio_class = kAudioClassMp2},  // row 10
    {.id = 11, .name = "FLV", .description = "Flash video, MP3 audio", .category = kCategoryVideo, .extension = "flv", .container = "flv",
     .video_codec = "flv", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 64, .max_video_bitrate = 20000, .video_bitrate_factor = 0.28935185185185186,
     .audio_codec = "libmp3lame_flv", .min_audio_bitrate = 32, .max_audio_bitrate = 320, .audio_bitrate_factor = 0.8333333333333334, .audio_class = kAudioClassMp3Flv},  // row 11
    {.id = 12, .name = "RealMedia", .description = "RV 2.0 video, AC3 audio", .category = kCategoryVideo, .extension = "rm", .container = "rm",
     .video_codec = "rv20", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 64, .max_video_bitrate = 20000, .video_bitrate_factor = 0.28935185185185186,
     .audio_codec = "ac3_fixed", .min_audio_bitrate = 32, .max_audio_bitrate = 640, .audio_bitrate_factor = 1.0, .audio_class = kAudioClassAc3},  // row 12
    {.id = 13, .name = "AVI", .description = "M-JPEG video, PCM audio", .category = kCategoryEditing, .extension = "avi", .container = "avi",
     .video_codec = "mjpeg", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 1000, .max_video_bitrate = 200000, .video_bitrate_factor = 1.9290123456790123,
     .audio_codec = "pcm", .audio_class = kAudioClassNone},  // row 13
    {.id = 14, .name = "AVI", .description = "M-JPEG video, MP3 audio", .category = kCategoryEditing, .extension = "avi", .container = "avi",
     .video_codec = "mjpeg", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 1000, .max_video_bitrate = 200000, .video_bitrate_factor = 1.9290123456790123,
     .audio_codec = "libmp3lame", .min_audio_bitrate = 32, .max_audio_bitrate = 320, .audio_bitrate_factor = 1.6666666666666667, .audio_class = kAudioClassMp3},  // row 14
    {.id = 42, .name = "MOV", .description = "Apple ProRes 4:2:2, AAC audio", .category = kCategoryEditing, .extension = "mov", .container = "mov",
     .video_codec = "prores_ks", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 64, .max_video_bitrate = 20000, .video_bitrate_factor = 0.28935185185185186,
     .audio_codec = "libvo_aacenc", .min_audio_bitrate = 32, .max_audio_bitrate = 320, .audio_bitrate_factor = 0.6666666666666666, .audio_class = kAudioClassAac},  // row 15
    {.id = 15, .name = "MP3", .description = "MPEG Audio Layer III", .category = kCategoryAudio, .extension = "mp3", .container = "mp3",
     .audio_codec = "libmp3lame", .min_audio_bitrate = 32, .max_audio_bitrate = 320, .audio_bitrate_factor = 0.8333333333333334, .audio_class = kAudioClassMp3},  // row 16
    {.id = 16, .name = "OGG", .description = "Vorbis", .category = kCategoryAudio, .extension = "ogg", .container = "ogg",
     .audio_codec = "libvorbis", .min_audio_bitrate = 45, .max_audio_bitrate = 500, .audio_bitrate_factor = 0.6666666666666666, .audio_class = kAudioClassVorbis},  // row 17
    {.id = 17, .name = "AAC", .description = "Advanced Audio Coding", .category = kCategoryAudio, .extension = "m4a", .container = "mp4",
     .audio_codec = "libvo_aacenc", .min_audio_bitrate = 32, .max_audio_bitrate = 320, .audio_bitrate_factor = 0.6666666666666666, .audio_class = kAudioClassAac},  // row 18
    {.id = 18, .name = "WMA", .description = "Windows Media Audio 2", .category = kCategoryAudio, .extension = "wma", .container = "asf",
     .audio_codec = "wmav2", .min_audio_bitrate = 32, .max_audio_bitrate = 256, .audio_bitrate_factor = 0.8333333333333334, .audio_class = kAudioClassWma2},  // row 19
    {.id = 19, .name = "MP2", .description = "MPEG Audio Layer II", .category = kCategoryAudio, .extension = "mp2", .container = "mp2",
     .audio_codec = "mp2", .min_audio_bitrate = 32, .max_audio_bitrate = 320, .audio_bitrate_factor = 1.0, .audio_class = kAudioClassMp2},  // row 20
    {.id = 20, .name = "AC3", .description = "Dolby Digital compatible", .category = kCategoryAudio, .extension = "ac3", .container = "ac3",
     .audio_codec = "ac3_fixed", .min_audio_bitrate = 32, .max_audio_bitrate = 640, .audio_bitrate_factor = 1.0, .audio_class = kAudioClassAc3},  // row 21
    {.id = 21, .name = "RA", .description = "Real Audio", .category = kCategoryAudio, .extension = "ra", .container = "rm",
     .audio_codec = "ac3_fixed", .min_audio_bitrate = 32, .max_audio_bitrate = 640, .audio_bitrate_factor = 1.0, .audio_class = kAudioClassAc3},  // row 22
    {.id = 22, .name = "FLAC", .description = "Free Lossless Audio Codec", .category = kCategoryAudio, .extension = "flac", .container = "flac",
     .audio_codec = "flac", .audio_class = kAudioClassNone},  // row 23
    {.id = 23, .name = "WAV", .description = "Windows Wave PCM", .category = kCategoryAudio, .extension = "wav", .container = "wav",
     .audio_codec = "pcm", .audio_class = kAudioClassNone},  // row 24
    {.id = 24, .name = "3GP Minimal", .description = "H.263 video, AAC audio", .category = kCategoryMobile, .extension = "3gp", .container = "3gp",
     .video_codec = "mpeg4", .width = 128, .height = 96, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 1,
     .fps = 12.0, .min_fps = 1.0, .max_fps = 30.0, .video_bitrate = 32, .min_video_bitrate = 8, .max_video_bitrate = 160, .video_bitrate_factor = 0.2170138888888889,
     .audio_codec = "libvo_aacenc", .sample_rate = 16000, .channels = 1, .min_audio_bitrate = 8, .max_audio_bitrate = 128, .audio_bitrate_factor = 0.5, .audio_class = kAudioClassAac},  // row 25
    {.id = 25, .name = "3GP Classic", .description = "H.263 video, AAC audio", .category = kCategoryMobile, .extension = "3gp", .container = "3gp",
     .video_codec = "mpeg4", .width = 176, .height = 144, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 1,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 8, .max_video_bitrate = 256, .video_bitrate_factor = 0.20202020202020202,
     .audio_codec = "libvo_aacenc", .sample_rate = 16000, .channels = 1, .min_audio_bitrate = 8, .max_audio_bitrate = 128, .audio_bitrate_factor = 0.75, .audio_class = kAudioClassAac},  // row 26
    {.id = 26, .name = "H.264 Minimal", .description = "H.264 AVC video, AAC audio", .category = kCategoryMobile, .extension = "mp4", .container = "mp4",
     .video_codec = "libx264", .width = 320, .height = 240, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 128, .max_video_bitrate = 768, .video_bitrate_factor = 0.09645061728395062, .speed_mask = 15, .speed = 1,
     .audio_codec = "libvo_aacenc", .sample_rate = 44100, .channels = 2, .min_audio_bitrate = 32, .max_audio_bitrate = 128, .audio_bitrate_factor = 0.45351473922902497, .audio_class = kAudioClassAac},  // row 27
    {.id = 27, .name = "H.264 Classic", .description = "H.264 AVC video, AAC audio", .category = kCategoryMobile, .extension = "mp4", .container = "mp4",
     .video_codec = "libx264", .width = 640, .height = 480, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 512, .max_video_bitrate = 1500, .video_bitrate_factor = 0.09645061728395062, .speed_mask = 15, .speed = 1,
     .audio_codec = "libvo_aacenc", .sample_rate = 44100, .channels = 2, .min_audio_bitrate = 32, .max_audio_bitrate = 192, .audio_bitrate_factor = 0.6349206349206349, .audio_class = kAudioClassAac},  // row 28
    {.id = 28, .name = "H.264 HD", .description = "H.264 AVC video, AAC audio", .category = kCategoryMobile, .extension = "mp4", .container = "mp4",
     .video_codec = "libx264", .width = 1280, .height = 720, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 768, .max_video_bitrate = 5000, .video_bitrate_factor = 0.09645061728395062, .speed_mask = 15, .speed = 1,
     .audio_codec = "libvo_aacenc", .sample_rate = 48000, .channels = 2, .min_audio_bitrate = 32, .max_audio_bitrate = 192, .audio_bitrate_factor = 0.8333333333333334, .audio_class = kAudioClassAac},  // row 29
    {.id = 29, .name = "WebM Minimal", .description = "VP8 video, Vorbis audio", .category = kCategoryMobile, .extension = "webm", .container = "webm",
     .video_codec = "libvpx", .width = 320, .height = 240, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 128, .max_video_bitrate = 768, .video_bitrate_factor = 0.09645061728395062, .speed_mask = 15, .speed = 1,
     .audio_codec = "libvorbis", .sample_rate = 44100, .channels = 2, .min_audio_bitrate = 45, .max_audio_bitrate = 128, .audio_bitrate_factor = 0.45351473922902497, .audio_class = kAudioClassVorbis},  // row 30
    {.id = 30, .name = "WebM Classic", .description = "VP8 video, Vorbis audio", .category = kCategoryMobile, .extension = "webm", .container = "webm",
     .video_codec = "libvpx", .width = 480, .height = 360, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 256, .max_video_bitrate = 1500, .video_bitrate_factor = 0.09645061728395062, .speed_mask = 15, .speed = 1,
     .audio_codec = "libvorbis", .sample_rate = 44100, .channels = 2, .min_audio_bitrate = 45, .max_audio_bitrate = 192, .audio_bitrate_factor = 0.6349206349206349, .audio_class = kAudioClassVorbis},  // row 31
    {.id = 31, .name = "WebM HD", .description = "VP8 video, Vorbis audio", .category = kCategoryMobile, .extension = "webm", .container = "webm",
     .video_codec = "libvpx", .width = 1280, .height = 720, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 768, .max_video_bitrate = 5000, .video_bitrate_factor = 0.09645061728395062, .speed_mask = 15, .speed = 1,
     .audio_codec = "libvorbis", .sample_rate = 48000, .channels = 2, .min_audio_bitrate = 45, .max_audio_bitrate = 192, .audio_bitrate_factor = 0.8333333333333334, .audio_class = kAudioClassVorbis},  // row 32
    {.id = 32, .name = "YouTube 360p", .description = "VP8 video, Vorbis audio", .category = kCategoryWeb, .extension = "webm", .container = "webm",
     .video_codec = "libvpx", .width = 640, .height = 360, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 256, .max_video_bitrate = 1500, .video_bitrate_factor = 0.09645061728395062, .speed_mask = 15, .speed = 1,
     .audio_codec = "libvorbis", .sample_rate = 44100, .channels = 2, .min_audio_bitrate = 45, .max_audio_bitrate = 128, .audio_bitrate_factor = 0.45351473922902497, .audio_class = kAudioClassVorbis},  // row 33
    {.id = 33, .name = "YouTube 480p", .description = "VP8 video, Vorbis audio", .category = kCategoryWeb, .extension = "webm", .container = "webm",
     .video_codec = "libvpx", .width = 854, .height = 480, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 512, .max_video_bitrate = 2500, .video_bitrate_factor = 0.09645061728395062, .speed_mask = 15, .speed = 1,
     .audio_codec = "libvorbis", .sample_rate = 44100, .channels = 2, .min_audio_bitrate = 45, .max_audio_bitrate = 192, .audio_bitrate_factor = 0.6349206349206349, .audio_class = kAudioClassVorbis},  // row 34
    {.id = 34, .name = "YouTube HD", .description = "VP8 video, Vorbis audio", .category = kCategoryWeb, .extension = "webm", .container = "webm",
     .video_codec = "libvpx", .width = 1280, .height = 720, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 768, .max_video_bitrate = 5000, .video_bitrate_factor = 0.09645061728395062, .speed_mask = 15, .speed = 1,
     .audio_codec = "libvorbis", .sample_rate = 48000, .channels = 2, .min_audio_bitrate = 45, .max_audio_bitrate = 256, .audio_bitrate_factor = 0.8333333333333334, .audio_class = kAudioClassVorbis},  // row 35
    {.id = 35, .name = "YouTube FullHD", .description = "VP8 video, Vorbis audio", .category = kCategoryWeb, .extension = "webm", .container = "webm",
     .video_codec = "libvpx", .width = 1920, .height = 1080, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 1500, .max_video_bitrate = 8000, .video_bitrate_factor = 0.09645061728395062, .speed_mask = 15, .speed = 1,
     .audio_codec = "libvorbis", .sample_rate = 48000, .channels = 2, .min_audio_bitrate = 45, .max_audio_bitrate = 256, .audio_bitrate_factor = 1.0, .audio_class = kAudioClassVorbis},  // row 36
    {.id = 36, .name = "H.264 360p", .description = "H.264 AVC video, AAC audio", .category = kCategoryWeb, .extension = "mp4", .container = "mp4",
     .video_codec = "libx264", .width = 640, .height = 360, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 256, .max_video_bitrate = 1500, .video_bitrate_factor = 0.09645061728395062, .speed_mask = 15, .speed = 1,
     .audio_codec = "libvo_aacenc", .sample_rate = 44100, .channels = 2, .min_audio_bitrate = 32, .max_audio_bitrate = 128, .audio_bitrate_factor = 0.45351473922902497, .audio_class = kAudioClassAac},  // row 37
    {.id = 37, .name = "H.264 480p", .description = "H.264 AVC video, AAC audio", .category = kCategoryWeb, .extension = "mp4", .container = "mp4",
     .video_codec = "libx264", .width = 854, .height = 480, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 512, .max_video_bitrate = 2500, .video_bitrate_factor = 0.09645061728395062, .speed_mask = 15, .speed = 1,
     .audio_codec = "libvo_aacenc", .sample_rate = 44100, .channels = 2, .min_audio_bitrate = 32, .max_audio_bitrate = 192, .audio_bitrate_factor = 0.6349206349206349, .audio_class = kAudioClassAac},  // row 38
    {.id = 38, .name = "H.264 HD", .description = "H.264 AVC video, AAC audio", .category = kCategoryWeb, .extension = "mp4", .container = "mp4",
     .video_codec = "libx264", .width = 1280, .height = 720, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 768, .max_video_bitrate = 5000, .video_bitrate_factor = 0.09645061728395062, .speed_mask = 15, .speed = 1,
     .audio_codec = "libvo_aacenc", .sample_rate = 48000, .channels = 2, .min_audio_bitrate = 32, .max_audio_bitrate = 256, .audio_bitrate_factor = 0.8333333333333334, .audio_class = kAudioClassAac},  // row 39
    {.id = 39, .name = "H.264 FullHD", .description = "H.264 AVC video, AAC audio", .category = kCategoryWeb, .extension = "mp4", .container = "mp4",
     .video_codec = "libx264", .width = 1920, .height = 1080, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 1500, .max_video_bitrate = 8000, .video_bitrate_factor = 0.09645061728395062, .speed_mask = 15, .speed = 1,
     .audio_codec = "libvo_aacenc", .sample_rate = 48000, .channels = 2, .min_audio_bitrate = 32, .max_audio_bitrate = 256, .audio_bitrate_factor = 1.0, .audio_class = kAudioClassAac},  // row 40
    {.id = 40, .name = "DVD PAL", .description = "MPEG-2 video, AC3 audio", .category = kCategoryDvd, .extension = "mpg", .container = "vob",
     .video_codec = "mpeg2video", .width = 720, .height = 576, .min_width = 720, .min_height = 576, .max_width = 720, .max_height = 576, .resize_mode = 1,
     .fps = 25.0, .min_fps = kNtscFilm, .max_fps = 60.0, .video_bitrate = 6000, .min_video_bitrate = 2500, .max_video_bitrate = 8000, .video_bitrate_factor = 0.5787037037037037,
     .audio_codec = "ac3_fixed", .sample_rate = 48000, .channels = 2, .min_audio_bitrate = 32, .max_audio_bitrate = 640, .audio_bitrate_factor = 1.0, .audio_class = kAudioClassAc3},  // row 41
    {.id = 41, .name = "DVD NTSC", .description = "MPEG-2 video, AC3 audio", .category = kCategoryDvd, .extension = "mpg", .container = "vob",
     .video_codec = "mpeg2video", .width = 720, .height = 480, .min_width = 720, .min_height = 480, .max_width = 720, .max_height = 480, .resize_mode = 1,
     .fps = kNtscVideo, .min_fps = kNtscFilm, .max_fps = 60.0, .video_bitrate = 6000, .min_video_bitrate = 2500, .max_video_bitrate = 8000, .video_bitrate_factor = 0.5787037037037037,
     .audio_codec = "ac3_fixed", .sample_rate = 48000, .channels = 2, .min_audio_bitrate = 32, .max_audio_bitrate = 640, .audio_bitrate_factor = 1.0, .audio_class = kAudioClassAc3},  // row 42
    // Today's codecs: H.265/HEVC (tagged hvc1, which phones and Apple players need), AV1 and
    // VP9 at a lower bit rate than H.264 for the same picture, Opus and Apple Lossless.
    {.id = 43, .name = "MP4 HEVC", .description = "H.265 HEVC video, AAC audio", .category = kCategoryVideo, .extension = "mp4", .container = "mp4",
     .video_codec = "libx265", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 8, .max_video_bitrate = 40000, .video_bitrate_factor = kH264Factor * kHevcShare, .speed_mask = 15, .speed = 1,
     .audio_codec = "aac", .min_audio_bitrate = 32, .max_audio_bitrate = 320, .audio_bitrate_factor = 0.6666666666666666, .audio_class = kAudioClassAac},  // row 43
    {.id = 44, .name = "MKV AV1", .description = "AV1 video, Opus audio", .category = kCategoryVideo, .extension = "mkv", .container = "matroska",
     .video_codec = "libsvtav1", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 8, .max_video_bitrate = 40000, .video_bitrate_factor = kH264Factor * kAv1Share, .speed_mask = 15, .speed = 1,
     .audio_codec = "libopus", .min_audio_bitrate = 16, .max_audio_bitrate = 512, .audio_bitrate_factor = 0.5, .audio_class = kAudioClassOpus},  // row 44
    {.id = 45, .name = "MP4 AV1", .description = "AV1 video, AAC audio", .category = kCategoryVideo, .extension = "mp4", .container = "mp4",
     .video_codec = "libsvtav1", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 8, .max_video_bitrate = 40000, .video_bitrate_factor = kH264Factor * kAv1Share, .speed_mask = 15, .speed = 1,
     .audio_codec = "aac", .min_audio_bitrate = 32, .max_audio_bitrate = 320, .audio_bitrate_factor = 0.6666666666666666, .audio_class = kAudioClassAac},  // row 45
    {.id = 46, .name = "WebM VP9", .description = "VP9 video, Opus audio", .category = kCategoryVideo, .extension = "webm", .container = "webm",
     .video_codec = "libvpx-vp9", .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 0.1, .max_fps = 60.0, .min_video_bitrate = 8, .max_video_bitrate = 40000, .video_bitrate_factor = kH264Factor * kVp9Share, .speed_mask = 15, .speed = 1,
     .audio_codec = "libopus", .min_audio_bitrate = 16, .max_audio_bitrate = 512, .audio_bitrate_factor = 0.5, .audio_class = kAudioClassOpus},  // row 46
    {.id = 47, .name = "Opus", .description = "Opus audio", .category = kCategoryAudio, .extension = "opus", .container = "opus",
     .audio_codec = "libopus", .min_audio_bitrate = 16, .max_audio_bitrate = 512, .audio_bitrate_factor = 0.5, .audio_class = kAudioClassOpus},  // row 47
    {.id = 48, .name = "ALAC", .description = "Apple Lossless Audio Codec", .category = kCategoryAudio, .extension = "m4a", .container = "mp4",
     .audio_codec = "alac", .audio_class = kAudioClassNone},  // row 48
    {.id = 49, .name = "H.265 HD", .description = "H.265 HEVC video, AAC audio", .category = kCategoryMobile, .extension = "mp4", .container = "mp4",
     .video_codec = "libx265", .width = 1280, .height = 720, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 512, .max_video_bitrate = 4000, .video_bitrate_factor = kH264WebFactor * kHevcShare, .speed_mask = 15, .speed = 1,
     .audio_codec = "aac", .sample_rate = 48000, .channels = 2, .min_audio_bitrate = 32, .max_audio_bitrate = 192, .audio_bitrate_factor = 0.8333333333333334, .audio_class = kAudioClassAac},  // row 49
    {.id = 50, .name = "VP9 HD", .description = "VP9 video, Opus audio", .category = kCategoryWeb, .extension = "webm", .container = "webm",
     .video_codec = "libvpx-vp9", .width = 1280, .height = 720, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 512, .max_video_bitrate = 4000, .video_bitrate_factor = kH264WebFactor * kVp9Share, .speed_mask = 15, .speed = 1,
     .audio_codec = "libopus", .sample_rate = 48000, .channels = 2, .min_audio_bitrate = 16, .max_audio_bitrate = 256, .audio_bitrate_factor = 0.5, .audio_class = kAudioClassOpus},  // row 50
    {.id = 51, .name = "VP9 FullHD", .description = "VP9 video, Opus audio", .category = kCategoryWeb, .extension = "webm", .container = "webm",
     .video_codec = "libvpx-vp9", .width = 1920, .height = 1080, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 1000, .max_video_bitrate = 6000, .video_bitrate_factor = kH264WebFactor * kVp9Share, .speed_mask = 15, .speed = 1,
     .audio_codec = "libopus", .sample_rate = 48000, .channels = 2, .min_audio_bitrate = 16, .max_audio_bitrate = 256, .audio_bitrate_factor = 0.5, .audio_class = kAudioClassOpus},  // row 51
    {.id = 52, .name = "AV1 HD", .description = "AV1 video, Opus audio", .category = kCategoryWeb, .extension = "webm", .container = "webm",
     .video_codec = "libsvtav1", .width = 1280, .height = 720, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 512, .max_video_bitrate = 4000, .video_bitrate_factor = kH264WebFactor * kAv1Share, .speed_mask = 15, .speed = 1,
     .audio_codec = "libopus", .sample_rate = 48000, .channels = 2, .min_audio_bitrate = 16, .max_audio_bitrate = 256, .audio_bitrate_factor = 0.5, .audio_class = kAudioClassOpus},  // row 52
    {.id = 53, .name = "AV1 FullHD", .description = "AV1 video, Opus audio", .category = kCategoryWeb, .extension = "webm", .container = "webm",
     .video_codec = "libsvtav1", .width = 1920, .height = 1080, .min_width = 64, .min_height = 64, .max_width = 4096, .max_height = 4096, .resize_mode = 3,
     .min_fps = 1.0, .max_fps = 30.0, .min_video_bitrate = 1000, .max_video_bitrate = 6000, .video_bitrate_factor = kH264WebFactor * kAv1Share, .speed_mask = 15, .speed = 1,
     .audio_codec = "libopus", .sample_rate = 48000, .channels = 2, .min_audio_bitrate = 16, .max_audio_bitrate = 256, .audio_bitrate_factor = 0.5, .audio_class = kAudioClassOpus},  // row 53
});
// clang-format on

static_assert(kPresets[15].id == 42);
// These asserts name fixed positions. The ProRes row with id 42 sits at position 15, between ids
// 14 and 15, and the DVD PAL and NTSC rows sit at 41 and 42. Inserting a row above them moves
// those positions and stops the build here, which is why new formats go at the end.
static_assert(kPresets[41].min_fps == kNtscFilm && kPresets[42].fps == kNtscVideo);

// Ids are unique: custom profiles find their base format by it.
constexpr bool IdsUnique() {
  // Compares each pair once (i < j) while compiling, so nothing of this runs at start-up.
  for (std::size_t i = 0; i < kPresets.size(); ++i)
    for (std::size_t j = i + 1; j < kPresets.size(); ++j)
      if (kPresets[i].id == kPresets[j].id) return false;
  // Reached only when no two rows share an id.
  return true;
}
// A duplicated id stops compilation here. Without this check, Ffmpeg_PresetRowOfId would silently
// return the first of the two rows.
static_assert(IdsUnique());

// Positions 0 to 7 are the rate_index that kComboRules and Ffmpeg_AudioComboAllowed take.
// Ffmpeg_SampleRateIndex maps hertz to a position, for example 44100 to 6. A rate outside this
// list, such as 12000 or 96000, has no position and fails every combo check.
constexpr std::array<std::int32_t, kSampleRateCount> kSampleRates{8000,  11025, 16000, 22050,
                                                                  24000, 32000, 44100, 48000};

constexpr std::array<std::int32_t, kAudioBitrateCount> kAudioBitrates{
    8, 12, 16, 24, 32, 48, 64, 80, 96, 128, 112, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};

// Allowed bit rates of one (class, sample rate, channel mode): every list value from lo to hi
// inclusive, except `skip`. lo = 0 allows none.
struct kbps_span {
  // lo and hi are inclusive bounds in kbit/s. skip names one value between them to refuse; 0 lies
  // below every list value, so it refuses nothing. For example, {8, 160, 12} allows 8, 16, 24 up
  // to 160 but not 12.
  std::int32_t lo, hi, skip;
};
// One rule per class and sample rate. Ffmpeg_IsAudioComboValid picks the stereo span for two or
// more channels and the mono span otherwise.
struct rate_rule {
  // The two spans may differ, as for Vorbis, where stereo allows higher rates than mono at the
  // same sample rate.
  kbps_span mono, stereo;
};

// lo = 0 fails the first test in SpanAllows, so no bit rate passes. This is the only way a span
// refuses everything.
constexpr kbps_span kNone{0, 0, 0};
// Covers the whole bit-rate list, from its smallest value 8 to its largest 640.
constexpr kbps_span kAll{8, 640, 0};
// Used where a class accepts any listed bit rate at a sample rate, in both channel modes.
constexpr rate_rule kAllRates{kAll, kAll};
// Marks a sample rate the class's encoder does not take. AnyBitrateAllowed then reports false for
// it.
constexpr rate_rule kNoRates{kNone, kNone};
// Mono 8 to 256 and stereo 16 to 512, which is at most 256 kbit/s for each channel.
constexpr rate_rule kOpusRate{{8, 256, 0}, {16, 512, 0}};

// Indexed by class, then by sample-rate list position (8000 .. 48000).
constexpr rate_rule kComboRules[kAudioClassCount][kSampleRateCount] = {
    // 0 MP3
    {kAllRates, kAllRates, kAllRates, kAllRates, kAllRates, kAllRates, kAllRates, kAllRates},
    // 1 Vorbis
    {{{8, 32, 0}, {12, 80, 0}},
     {{12, 48, 0}, {16, 96, 0}},
     {{16, 96, 0}, {24, 192, 0}},
     {{16, 80, 0}, {32, 160, 0}},
     {{16, 80, 0}, {32, 160, 0}},
     {{32, 160, 0}, {48, 320, 0}},
     {{32, 224, 0}, {48, 448, 0}},
     {{32, 224, 0}, {48, 448, 0}}},
    // 2 AAC
    {kAllRates, kAllRates, kAllRates, kAllRates, kAllRates, kAllRates, kAllRates, kAllRates},
    // 3 WMA version 2
    {{{24, 640, 0}, {24, 640, 0}},
     {{24, 640, 0}, {24, 640, 0}},
     {{24, 640, 0}, {24, 640, 0}},
     {{24, 640, 0}, {24, 640, 0}},
     {{24, 640, 0}, {24, 640, 0}},
     {{24, 640, 0}, {24, 640, 0}},
     {{24, 640, 0}, {24, 640, 0}},
     {{24, 640, 0}, {24, 640, 0}}},
    // 4 MPEG Layer II
    {kNoRates,
     kNoRates,
     {{8, 160, 12}, {8, 160, 12}},
     {{8, 160, 12}, {8, 160, 12}},
     {{8, 160, 12}, {8, 160, 12}},
     {{32, 384, 0}, {32, 384, 0}},
     {{32, 384, 0}, {32, 384, 0}},
     {{32, 384, 0}, {32, 384, 0}}},
    // 5 AC-3: the encoder only takes 32000, 44100 and 48000 Hz
    {kNoRates, kNoRates, kNoRates, kNoRates, kNoRates, kAllRates, kAllRates, kAllRates},
    // 6 MP3 for Flash video: 11025, 22050 and 44100 Hz only
    {kNoRates, kAllRates, kNoRates, kAllRates, kNoRates, kNoRates, kAllRates, kNoRates},
    // 7 Opus: 8000, 16000, 24000 and 48000 Hz of the list (the encoder also takes 12000); up to
    // 256 kbit/s a channel
    {kOpusRate, kNoRates, kOpusRate, kNoRates, kOpusRate, kNoRates, kNoRates, kOpusRate},
};

// Must stay ascending, because Ffmpeg_CodecSampleRate returns the first entry at or above the
// requested rate. For example, 44100 becomes 48000 and 11025 becomes 12000. 12000 is not in
// kSampleRates, so Ffmpeg_SampleRateIndex gives -1 for it and a combo check at that rate returns
// false. The libopus entry of kCodecs points its sample_rates here.
constexpr std::int32_t kOpusRates[] = {8000, 12000, 16000, 24000, 48000};

// Speed pieces of the encoders that offer speeds; options every use of an encoder needs.
// clang-format off
constexpr ffmpeg_codec kCodecs[] = {
    {.name = "libx264", .family = "H.264", .stream = "h264",
     .speed_normal = " -preset medium", .speed_slow = " -preset slower", .speed_fast = " -preset faster", .speed_max = " -preset ultrafast",
     .min_video_bitrate = 8, .max_video_bitrate = 40000},
    {.name = "libvpx", .family = "VP8", .stream = "vp8",
     .speed_normal = " -quality good -cpu-used 3", .speed_slow = " -quality good -cpu-used 0", .speed_fast = " -quality good -cpu-used 5", .speed_max = " -quality realtime -speed 16",
     .min_video_bitrate = 8, .max_video_bitrate = 40000},
    {.name = "mpeg4", .family = "MPEG-4 Part 2", .stream = "mpeg4"},
    {.name = "libtheora", .family = "Theora", .stream = "theora"},
    {.name = "wmv1", .family = "WMV 7", .stream = "wmv1"},
    {.name = "mpeg1video", .family = "MPEG-1", .stream = "mpeg1video"},
    {.name = "mpeg2video", .family = "MPEG-2", .stream = "mpeg2video"},
    {.name = "flv", .family = "Flash video", .stream = "flv1"},
    {.name = "rv20", .family = "RealVideo 2", .stream = "rv20"},
    {.name = "mjpeg", .family = "M-JPEG", .stream = "mjpeg", .min_video_bitrate = 1000, .max_video_bitrate = 200000},
    {.name = "prores_ks", .family = "ProRes", .stream = "prores"},
    // x265 is several times slower than x264 at the same preset: "veryfast" keeps it near the
    // H.264 formats' time. Its log level keeps the console text to progress and errors.
    {.name = "libx265", .family = "H.265/HEVC", .stream = "hevc", .options = " -tag:v hvc1 -x265-params log-level=error",
     .speed_normal = " -preset veryfast", .speed_slow = " -preset medium", .speed_fast = " -preset superfast", .speed_max = " -preset ultrafast",
     .min_video_bitrate = 8, .max_video_bitrate = 40000},
    {.name = "libsvtav1", .family = "AV1", .stream = "av1",
     .speed_normal = " -preset 8", .speed_slow = " -preset 6", .speed_fast = " -preset 10", .speed_max = " -preset 12",
     .min_video_bitrate = 8, .max_video_bitrate = 40000},
    // Rows are encoded side by side, so two cores share one picture.
    {.name = "libvpx-vp9", .family = "VP9", .stream = "vp9", .options = " -row-mt 1",
     .speed_normal = " -quality good -cpu-used 4", .speed_slow = " -quality good -cpu-used 2", .speed_fast = " -quality good -cpu-used 5", .speed_max = " -quality realtime -cpu-used 8",
     .min_video_bitrate = 8, .max_video_bitrate = 40000},
    {.name = "aac", .family = "AAC", .stream = "aac"},
    {.name = "libvo_aacenc", .family = "AAC", .stream = "aac"},
    {.name = "libmp3lame", .family = "MP3", .stream = "mp3"},
    {.name = "libvorbis", .family = "Vorbis", .stream = "vorbis"},
    {.name = "wmav2", .family = "WMA", .stream = "wmav2"},
    {.name = "mp2", .family = "MP2", .stream = "mp2"},
    {.name = "ac3_fixed", .family = "AC-3", .stream = "ac3"},
    {.name = "flac", .family = "FLAC", .stream = "flac", .lossless = true},
    {.name = "pcm_s16le", .family = "PCM", .stream = "pcm_s16le", .lossless = true},
    {.name = "libopus", .family = "Opus", .stream = "opus", .sample_rates = kOpusRates},
    {.name = "alac", .family = "Apple Lossless", .stream = "alac", .lossless = true},
};
// clang-format on

constexpr bool SpanAllows(const kbps_span& s, std::int32_t kbps) {
  // lo > 0 is tested first, so kNone refuses every value. For MP2 at 16000 Hz the span is {8, 160,
  // 12`}: 12 fails the skip test, 160 passes as the inclusive top, and 192 fails against hi.
  return s.lo > 0 && kbps >= s.lo && kbps <= s.hi && kbps != s.skip;
}

// True as soon as one list position passes Ffmpeg_AudioComboAllowed. It answers the kbps = -1
// query: can this class, rate and channel mode be used at any bit rate? For example, the AC-3
// rules at 16000 Hz are kNoRates, so every position fails and the result is false.
bool AnyBitrateAllowed(int audio_class, int rate_index, bool stereo) {
  // A rate_index of -1 from an unknown rate is rejected inside Ffmpeg_AudioComboAllowed on the
  // first pass. It is not checked separately here.
  for (int b = 0; b < kAudioBitrateCount; ++b)
    if (Ffmpeg_AudioComboAllowed(audio_class, rate_index, stereo, b)) return true;
  // No position passed, including the case where the class or rate index was out of range.
  return false;
}

// Changes v in place only when it lies outside [lo, hi], moving it to the bound it crossed. The
// bounds must be of the same type as v, which is why integer callers name the template argument
// explicitly.
template <typename T>
void ClampTo(T& v, T lo, T hi) {
  // hi is tested first; a value inside the range touches neither branch.
  if (v > hi)
    v = hi;
  else if (v < lo)
    v = lo;
}

// Clamps to 64..4096 before rounding up to a multiple of step. For example, with step 4, 721
// becomes 724, 30 becomes 64 and 5000 becomes 4096. 4096 is a multiple of 2 and 4, the only steps
// Ffmpeg_NormalizeVideo passes, so the result never goes past 4096 for them.
void RoundUpToStep(std::int32_t& v, std::int32_t step) {
  // The clamp comes before the rounding, so the rounding starts from a value no smaller than 64.
  ClampTo<std::int32_t>(v, 64, 4096);
  // Integer ceiling division. (721 + 3) / 4 = 181, and 181 × 4 = 724. A value already on a step,
  // such as 720, stays 720.
  v = step * ((v + step - 1) / step);
}

}  // namespace

// kPresets is a namespace-scope constexpr array with static storage, so the returned span stays
// valid for the whole run. Rows appear in table order, the order of the rows offered.
std::span<const ffmpeg_preset> Ffmpeg_Presets() {
  // No copy is made; the span refers to the constant table directly.
  return kPresets;
}
// Same lifetime as the presets span. Positions in this span are the rate_index values the combo
// functions take.
std::span<const std::int32_t> Ffmpeg_SampleRates() {
  // Callers index this span with the result of Ffmpeg_SampleRateIndex.
  return kSampleRates;
}
// Positions in this span are the bitrate_index of Ffmpeg_AudioComboAllowed, in stored order rather
// than sorted order.
std::span<const std::int32_t> Ffmpeg_AudioBitrates() {
  // Refers to the constant list; nothing is allocated.
  return kAudioBitrates;
}

// The count of rows, not the highest id. Because id 42 sits in the middle of the table, ids and
// positions differ from row 15 on.
int Ffmpeg_PresetCount() {
  // The array's size always fits in an int here.
  return static_cast<int>(kPresets.size());
}

// Copies the row at a table position, not at an id. To fetch by id, first call
// Ffmpeg_PresetRowOfId; for example, id 42 is at position 15.
bool Ffmpeg_GetPreset(int index, ffmpeg_preset& out) {
  // Out-of-range positions, including negatives, return false and leave out unchanged.
  if (index < 0 || index >= Ffmpeg_PresetCount()) return false;
  // The index is known to be non-negative here, so the cast to size_t cannot wrap.
  out = kPresets[static_cast<std::size_t>(index)];
  // out now holds a full copy of the row, including the default fields that the row does not name.
  return true;
}

// Linear search that returns the position of the row with this id. The unique-id assert makes that
// row the only one. For example, id 15 gives 16, id 42 gives 15, and an id absent from the table
// gives -1.
int Ffmpeg_PresetRowOfId(std::int32_t id) {
  // Scans in table order and stops at the first match.
  for (std::size_t i = 0; i < kPresets.size(); ++i)
    if (kPresets[i].id == id) return static_cast<int>(i);
  // No row has this id, so the caller must treat it as a custom or unknown id.
  return -1;
}

// True exactly when some row of kPresets carries this id.
bool Ffmpeg_IsBuiltinId(std::int32_t id) {
  // Depends on Ffmpeg_PresetRowOfId's -1 for a missing id.
  return Ffmpeg_PresetRowOfId(id) >= 0;
}

// Spans the static codec table in declaration order.
std::span<const ffmpeg_codec> Ffmpeg_Codecs() {
  // Valid for the whole run, like the presets span.
  return kCodecs;
}

// Exact, case-sensitive match against the name field, returning a pointer into the static table or
// nullptr. Preset strings such as "xvid", "divx", "pcm" and "libmp3lame_flv" are not names in
// kCodecs, so pass them through Ffmpeg_EncoderOfCodec first.
const ffmpeg_codec* Ffmpeg_Codec(std::string_view name) {
  // The first entry with the name wins. "aac" and "libvo_aacenc" are separate entries with the
  // same family.
  for (const ffmpeg_codec& c : kCodecs)
    if (c.name == name) return &c;
  // Unknown name: callers such as Ffmpeg_NormalizeVideo and Ffmpeg_CodecSampleRate then fall back
  // to their own defaults.
  return nullptr;
}

// Turns a preset's codec string into a name that Ffmpeg_Codec can find. Any string not matched
// below comes back only passed through Str_LowerAscii.
std::string Ffmpeg_EncoderOfCodec(std::string_view codec) {
  // Every comparison below is against lowercase literals, so each one sees the Str_LowerAscii
  // result rather than the caller's spelling.
  std::string name = Str_LowerAscii(codec);
  // Both AVI rows that name these codecs are served by the mpeg4 entry of kCodecs.
  if (name == "xvid" || name == "divx") return "mpeg4";
  // The FLV row keeps its own string so that it gets a separate audio class with its own
  // sample-rate rules. It is still encoded by libmp3lame.
  if (name == "libmp3lame_flv") return "libmp3lame";
  // pcm_s16le is marked lossless in kCodecs, so Ffmpeg_IsAudioComboValid accepts "pcm" at any rate
  // and bit rate.
  if (name == "pcm") return "pcm_s16le";
  // Already an encoder name, or a name that Ffmpeg_Codec will not find.
  return name;
}

// Snaps a rate to the encoder's own list when it has one: the first entry at or above hz, or else
// the largest. An unknown encoder or an empty list returns hz unchanged. For example, libopus
// turns 22050 into 24000, while libmp3lame keeps 22050.
std::int32_t Ffmpeg_CodecSampleRate(std::string_view encoder, std::int32_t hz) {
  // Exact name lookup, so pass the result of Ffmpeg_EncoderOfCodec rather than a preset alias.
  const ffmpeg_codec* c = Ffmpeg_Codec(encoder);
  // Only libopus sets sample_rates in the shown table; every other entry takes this early return.
  if (c == nullptr || c->sample_rates.empty()) return hz;
  // Relies on the list being ascending, so the first entry at or above hz is the nearest one from
  // above.
  for (const std::int32_t rate : c->sample_rates)
    if (rate >= hz) return rate;
  // hz is above every entry. The last entry is the highest, so 96000 becomes 48000 for libopus.
  return c->sample_rates.back();
}

// Maps hertz to a list position by exact match. Any rate not in the list, such as 12000, gives -1,
// which Ffmpeg_AudioComboAllowed rejects.
int Ffmpeg_SampleRateIndex(std::int32_t hz) {
  // Exact equality: no rounding of nearby rates to a listed one.
  for (std::size_t i = 0; i < kSampleRates.size(); ++i)
    if (kSampleRates[i] == hz) return static_cast<int>(i);
  // Not found.
  return -1;
}

// Maps kbit/s to a list position by exact value. A value not in the list, such as 100, gives -1.
int Ffmpeg_AudioBitrateIndex(std::int32_t kbps) {
  // Searches by value, so the stored order of the list does not matter here.
  for (std::size_t i = 0; i < kAudioBitrates.size(); ++i)
    if (kAudioBitrates[i] == kbps) return static_cast<int>(i);
  // Not found; Ffmpeg_IsAudioComboValid then goes on to the next row.
  return -1;
}

// Looks up the rule for class and rate position, then tests the bit rate at bitrate_index against
// the mono or stereo span.
bool Ffmpeg_AudioComboAllowed(int audio_class, int rate_index, bool stereo, int bitrate_index) {
  // Every index is bounds-checked before kComboRules is read. The -1 returned by the two index
  // helpers therefore gives false rather than reading outside the tables.
  if (audio_class < 0 || audio_class >= kAudioClassCount || rate_index < 0 ||
      rate_index >= kSampleRateCount || bitrate_index < 0 || bitrate_index >= kAudioBitrateCount)
    return false;
  // The table's first index is the class and its second is the sample-rate position.
  const rate_rule& rule = kComboRules[audio_class][rate_index];
  // For example, the Vorbis rules at 44100 Hz (position 6) are {32, 224, 0} mono and {48, 448, 0}
  // stereo. Stereo at 128 kbit/s passes, while mono at 256 is refused by hi = 224.
  return SpanAllows(stereo ? rule.stereo : rule.mono,
                    kAudioBitrates[static_cast<std::size_t>(bitrate_index)]);
}

// Tells whether a preset codec string, sample rate, channel count and bit rate fit together.
// Lossless encoders accept everything. Otherwise the class comes from the first preset row whose
// audio_codec matches, and a codec used by no row gives false. kbps = -1 asks whether any bit rate
// fits.
bool Ffmpeg_IsAudioComboValid(std::string_view codec, std::int32_t hz, std::int32_t channels,
                              std::int32_t kbps) {
  // The lookup goes through Ffmpeg_EncoderOfCodec. "flac", "alac" and "pcm" therefore reach
  // lossless entries and return true before the rate is examined; "pcm" at 96000 Hz returns true.
  if (const ffmpeg_codec* c = Ffmpeg_Codec(Ffmpeg_EncoderOfCodec(codec)); c && c->lossless)
    return true;
  // Any count of two or more uses the stereo span; 0 or 1 uses the mono span.
  const bool stereo = channels >= 2;
  // Gives -1 for a rate outside kSampleRates, which makes every check below false.
  const int rate_index = Ffmpeg_SampleRateIndex(hz);
  // Scans in table order, so the first row using the codec supplies its class.
  for (const ffmpeg_preset& row : kPresets) {
    // Compares against the row's own string, not the encoder name. "libmp3lame_flv" finds the FLV
    // row and its class, while "libmp3lame" finds the first AVI row with the MP3 class.
    if (!Str_SameText(codec, row.audio_codec)) continue;
    // The any-bit-rate query. For example, Vorbis mono at 8000 Hz allows 8 to 32, so the answer is
    // true.
    if (kbps == -1) {
      // Every row of one codec shares its class, so the first answer holds for all of them.
      return AnyBitrateAllowed(row.audio_class, rate_index, stereo);
    }
    // A kbps outside the list gives -1. The loop then moves on to later rows of the same codec,
    // which give -1 as well, so the function ends with false.
    const int b = Ffmpeg_AudioBitrateIndex(kbps);
    // Returns at the first matching row once the bit rate has a position.
    if (b >= 0) return Ffmpeg_AudioComboAllowed(row.audio_class, rate_index, stereo, b);
  }
  // No row uses this codec, or the bit rate is not in the list.
  return false;
}

// Brings video settings into range in place; a value of -1 in any argument is left as it is. codec
// is compared exactly with encoder names. A preset alias such as "xvid" therefore gets the default
// step and falls back to the default bounds unless it first goes through Ffmpeg_EncoderOfCodec.
void Ffmpeg_NormalizeVideo(std::string_view codec, std::int32_t& width, std::int32_t& height,
                           double& fps, std::int32_t& kbps) {
  // Applies to every codec first: 120 becomes 60, 0.05 becomes 0.1, and 30 stays 30.
  if (fps != -1) ClampTo(fps, 0.1, 60.0);
  // Frame sizes are rounded up to even values unless a codec below asks for 4.
  std::int32_t step = 2;
  // MPEG-1 and MPEG-2 narrow the frame-rate range and the size step further.
  if (codec == "mpeg1video" || codec == "mpeg2video") {
    // Raises the lower bound to kNtscFilm, so 15 becomes 23.976… while 25 stays 25.
    if (fps != -1) ClampTo(fps, kNtscFilm, 60.0);
    // With step 4, a width of 718 becomes 720 and 1918 becomes 1920.
    step = 4;
  }
  // The RealVideo 2 encoder refuses frame sizes that are not multiples of 4.
  if (codec == "rv20") step = 4;
  // RoundUpToStep also clamps to 64..4096, so a width of 30 becomes 64 before the rounding.
  if (width != -1) RoundUpToStep(width, step);
  // Height is rounded independently of width, so the aspect ratio can shift slightly. For example,
  // with step 4, 1080 stays 1080 while 1078 becomes 1080.
  if (height != -1) RoundUpToStep(height, step);
  // The bounds come from the encoder's kCodecs entry: 8 to 40000 for libx264 and 1000 to 200000
  // for mjpeg.
  if (kbps != -1) {
    // Exact lookup by encoder name, as in Ffmpeg_Codec.
    const ffmpeg_codec* c = Ffmpeg_Codec(codec);
    // Entries without bounds, such as mpeg4, and unknown names both use ffmpeg_codec's default
    // member values.
    const ffmpeg_codec other{};
    // c points at the local only within this block, and it is used only there.
    if (c == nullptr) c = &other;
    // The integer bounds are passed with an explicit template argument so that all three ClampTo
    // arguments share kbps's type.
    ClampTo<std::int32_t>(kbps, c->min_video_bitrate, c->max_video_bitrate);
  }
}
