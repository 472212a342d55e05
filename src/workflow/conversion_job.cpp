#include "workflow/conversion_job.h"

#include <cerrno>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "encoder/ffmpeg_tools.h"
#include "foundation/graph_utils.h"
#include "foundation/os_utils.h"
#include "foundation/string_utils.h"
#include "workflow/convert_checks.h"

namespace {

// Why a conversion failed, in the encoder's own words when it gave any. The encoder's line
// names the temporary file, which the user never sees: a full disk names the output folder,
// any other line the output's own name.
std::string EncoderFailure(ffmpeg_handle job, const std::string& output_path,
                           const std::string& temp_path) {
  std::string line = Ffmpeg_GetLastError(job);
  if (line.empty()) return "The encoder failed without saying why.";
  const std::size_t slash = output_path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? output_path : output_path.substr(0, slash + 1);
  if (line.find("No space left on device") != std::string::npos)
    return "The disk of the output folder \"" + folder + "\" is full (no space left on device).";
  if (line.find("Disk quota exceeded") != std::string::npos)
    return "Your disk quota on the output folder \"" + folder +
           "\" is used up (disk quota exceeded).";
  if (!temp_path.empty())
    for (std::size_t at = line.find(temp_path); at != std::string::npos;
         at = line.find(temp_path, at + output_path.size()))
      line.replace(at, temp_path.size(), output_path);
  return line;
}

// Output picture size and frame rate of the working profile for an input.
void ResolveVideo(ffmpeg_preset& p, const media_video& in) {
  const int W = in.width, H = in.height;
  if (p.width == -1 && p.height == -1) {
    p.width = W;
    p.height = H;
  } else if (p.height == -1) {
    p.height = W > 0 ? static_cast<int>(static_cast<long long>(H) * p.width / W) : H;
  } else if (p.width == -1) {
    p.width = H > 0 ? static_cast<int>(static_cast<long long>(W) * p.height / H) : W;
  } else if ((W != p.width || H != p.height) && (p.resize_mode == 2 || p.resize_mode == 3)) {
    kx_size fit = Fit_Resize_Calc(kx_size{W, H}, kx_size{p.width, p.height}, p.resize_mode == 3);
    p.width = fit.cx;
    p.height = fit.cy;
  }
  if (std::fabs(p.fps - -1.0) < 1e-6) p.fps = in.fps;
}

// Why a file with a known length has nothing in its range, or empty. The encoder would write a
// stub of a few frames and call it a success.
std::string EmptyRangeReason(const file_item& item) {
  if (!(item.file_duration_sec > 0 && item.SelectedLength() <= 0)) return {};
  return "Nothing to convert: the start point is at or beyond the end of the file (its "
         "duration is " +
         Time_ToText(item.file_duration_sec, 2) + ").";
}

std::string ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "Unexpected error.";
}

}  // namespace

void Job_Fill(ffmpeg_handle job, profile_item& work, file_item& item) {
  ffmpeg_preset& p = work.data.preset;
  Ffmpeg_SetOutputFile(job, item.output_short_path);
  Ffmpeg_SetFormatId(job, p.id);
  Ffmpeg_SetContainer(job, p.container);
  if (item.media.video.present && work.data.has_video) {
    ResolveVideo(p, item.media.video);
    Profile_Normalize(work);
    Ffmpeg_SetVideoCodec(job, p.video_codec);
    Ffmpeg_SetVideoBitrate(job, p.video_bitrate);
    Ffmpeg_SetWidth(job, p.width);
    Ffmpeg_SetHeight(job, p.height);
    Ffmpeg_SetFrameRate(job, p.fps);
    Ffmpeg_SetSpeed(job, p.speed);
    Ffmpeg_SetDeinterlace(job, item.deinterlace);
  }
  if (item.media.audio.present && work.data.has_audio) {
    if (p.sample_rate == -1) p.sample_rate = item.media.audio.sample_rate;
    if (p.channels == -1) p.channels = item.media.audio.channels;
    Ffmpeg_SetAudioCodec(job, p.audio_codec);
    Ffmpeg_SetSampleRate(job, p.sample_rate);
    Ffmpeg_SetChannels(job, p.channels);
    Ffmpeg_SetAudioBitrate(job, p.audio_bitrate);
    Ffmpeg_SetVolume(job, item.volume_pct);
  }
  Ffmpeg_SetCover(job, item.media.cover_index, item.media.cover_codec);
  Ffmpeg_SetStart(job, item.start_sec);
  Ffmpeg_SetDuration(job, item.end_sec >= item.file_duration_sec ? 0 : item.SelectedLength());
}

conversion_job::conversion_job(int row, file_item& item, const profile_item& profile)
    : row_(row), item_(item), job_(Ffmpeg_Create()) {
  Profile_CopyData(work_, profile);
}

conversion_job::~conversion_job() {
  ReleaseName();
  RemoveTemp();
  Ffmpeg_Free(job_);
}

void conversion_job::RemoveTemp() {
  if (temp_.empty()) return;
  Output_Remove(temp_);
  temp_.clear();
  claim_.Release();
}

void conversion_job::ReleaseName() {
  if (held_) held_->erase(planned_);
  held_ = nullptr;
}

void conversion_job::FailWith(const std::string& why) {
  ended_ = true;
  ReleaseName();
  RemoveTemp();
  item_.status = status_error;
  item_.reason = why;
  item_.SetOutputPath("");
  item_.output_size = 0;
}

bool conversion_job::Start(job_pool& pool, const std::vector<std::string>& inputs,
                           const std::string& base_path, const output_place& place,
                           std::set<std::string>& held) {
  return Prepare(inputs, base_path, place, held) && Launch(pool);
}

bool conversion_job::Prepare(const std::vector<std::string>& inputs, const std::string& base_path,
                             const output_place& place, std::set<std::string>& held) {
  item_.reason.clear();
  // Unique among the running jobs too: two inputs x.wav from two folders get x.mp3 and x_2.mp3
  // in list order, whichever ends first.
  planned_ = Output_UniqueName(base_path, &held);
  item_.SetOutputPath(planned_);
  // Known before the encoder starts, which would only say that its output has no stream.
  std::string why = Convert_RefusalReason(item_, work_);
  if (why.empty()) why = EmptyRangeReason(item_);
  if (!why.empty()) {
    ended_ = true;
    item_.status = status_error;
    item_.reason = why;
    return false;
  }
  // The temporary file is claimed at once so that no other conversion writes it too, and
  // stays locked while the claim is held, which tells a later start that its owner lives.
  errno = 0;
  claim_ = Output_ClaimTemp(place.out_dir + std::string(temp_output_name));
  const int claim_error = errno;
  if (!claim_) {
    ended_ = true;
    item_.status = status_error;
    item_.reason = "Cannot write to the output folder \"" + place.folder + "\": " +
                   (claim_error != 0 ? Errno_Text(claim_error) : "no file can be created") + ".";
    return false;
  }
  temp_ = claim_.path();
  item_.output_short_path = temp_;
  held_ = &held;
  held.insert(planned_);
  try {
    for (const std::string& input : inputs) Ffmpeg_AddInput(job_, input);
    Job_Fill(job_, work_, item_);
  } catch (const std::exception& e) {
    FailWith(e.what());
    return false;
  }
  return true;
}

bool conversion_job::Launch(job_pool& pool) {
  try {
    // The argument text is built here: the worker only runs the encoder.
    std::string args = Ffmpeg_BuildArgs(job_, Ffmpeg_InstalledCaps());
    if (row_ >= 0) item_.status = status_converting;
    id_ = pool.Start(job_, std::move(args));
  } catch (const std::exception& e) {
    // A job that cannot start fails alone, with its reason; the others go on.
    FailWith(e.what());
    return false;
  }
  return true;
}

void conversion_job::JoinGroup(int pool_id) {
  id_ = pool_id;
  grouped_ = true;
  if (row_ >= 0) item_.status = status_converting;
}

void conversion_job::Finish(const job_pool_state& st, bool stopping) {
  ended_ = true;
  if (st.error) {
    FailWith(ErrorText(st.error));
    return;
  }
  ReleaseName();
  std::string final_path;
  int move_error = 0;
  if (st.ok) {
    try {
      // Never replaces a file: one that appeared during the conversion pushes the output to
      // the next free number, even when it appears between the check and the move.
      errno = 0;
      final_path = Output_MoveNoReplace(temp_, item_.output_path);
      move_error = errno;
    } catch (const std::exception& e) {
      // A final move that throws fails this file alone, and leaves no temporary file.
      FailWith(e.what());
      return;
    }
  }
  if (!st.ok) {
    if (!stopping) {
      item_.status = status_error;
      item_.reason = EncoderFailure(job_, item_.output_path, temp_);
    } else {
      item_.status = status_interrupted;
      item_.reason = "Stopped by the user.";
    }
  } else if (!final_path.empty()) {
    item_.status = status_done;
    if (final_path != item_.output_path) item_.SetOutputPath(final_path);
    item_.output_short_path = temp_;
    temp_.clear();  // moved into place: nothing to remove
    claim_.Release();
    return;
  } else {
    item_.status = status_error;
    item_.reason = "The converted file could not be moved to \"" + item_.output_path + "\"" +
                   (move_error != 0 ? ": " + Errno_Text(move_error) : std::string()) + ".";
  }
  // Whatever went wrong, no temporary file stays behind.
  RemoveTemp();
}

void conversion_job::Fail(const std::string& why) {
  if (item_.status == status_done) {
    ended_ = true;
    ReleaseName();
    RemoveTemp();
    return;
  }
  FailWith(why);
}

void conversion_job::Requeue() {
  ended_ = true;
  ReleaseName();
  RemoveTemp();
  item_.status = status_convert;
  item_.reason.clear();
  item_.SetOutputPath("");
  item_.output_size = 0;
}
