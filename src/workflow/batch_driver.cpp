#include "workflow/batch_driver.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include "encoder/ffmpeg_job.h"
#include "foundation/graph_utils.h"
#include "foundation/kest_errors.h"
#include "foundation/msg_dlg.h"
#include "foundation/os_utils.h"
#include "foundation/string_utils.h"
#include "profiles/output_profile_list.h"
#include "workflow/app_settings.h"
#include "workflow/batch_driver_internal.h"
#include "workflow/convert_checks.h"
#include "workflow/output_files.h"

using namespace batch_detail;

namespace {

// Why a conversion failed, in the encoder's own words when it gave any. A full disk names
// the output folder: the encoder's line names the temporary file, which the user never sees.
std::string EncoderFailure(ffmpeg_handle job, const std::string& output_path) {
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
  return line;
}

// Every status but "Done earlier" (and the merge inputs): what a batch still has to handle
// or has handled. At the start of a batch this is exactly the files waiting to be converted.
constexpr std::uint32_t kBatchMask = StatusMask(status_convert) | StatusMask(status_converting) |
                                     StatusMask(status_done) | StatusMask(status_interrupted) |
                                     StatusMask(status_error);

}  // namespace

// The encoder reads a relative name that looks like one of its protocols ("concat:x.wav",
// "pipe:1.wav", "file:x.wav") as that protocol: every path it gets is absolute.
std::string Path_Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::string relative = path;
  while (relative.compare(0, 2, "./") == 0) relative.erase(0, 2);
  if (relative == ".") relative.clear();
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  if (ec || cwd.empty()) return path;
  return WithSlash(cwd) + relative;
}

int Workflow_DefaultJobs(int most) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, std::max(1, most));
}

void batch_driver::SetWindowMode(int mode) {
  window_mode_ = mode;
  view_.SetWindowMode(mode);
}

// ---- list operations ----

int batch_driver::CountWithStatus(std::uint32_t mask) const {
  int n = 0;
  for (int i = 0; i < files_.Count(); ++i) {
    int s = files_.Item(i).status;
    if (s >= 0 && s < 32 && (mask & StatusMask(s))) ++n;
  }
  return n;
}

void batch_driver::SetAllStatus(int status) {
  for (int i = 0; i < files_.Count(); ++i) files_.Item(i).status = status;
}

bool batch_driver::AnyConverted() const {
  return CountWithStatus(StatusMask(status_done) | StatusMask(status_done_earlier)) > 0;
}

void batch_driver::RecomputeMergeItem() {
  file_count_ = files_.Count();
  if (file_count_ == 0) {
    merge_item_.Init();
    merge_possible_ = false;
    merge_chosen_ = false;
    return;
  }
  const bool keep_range = std::fabs(merge_item_.start_sec) > 0.5 ||
                          std::fabs(merge_item_.end_sec - merge_item_.file_duration_sec) > 0.5;
  bool all_video = true, all_audio = true, any_video = false, any_audio = false;
  double sum = 0;
  for (int i = 0; i < file_count_; ++i) {
    const auto& f = files_.Item(i);
    bool v = f.media.video.present && f.media.video.supported;
    bool a = f.media.audio.present && f.media.audio.supported;
    all_video = all_video && v;
    all_audio = all_audio && a;
    any_video = any_video || v;
    any_audio = any_audio || a;
    sum += f.file_duration_sec;
  }
  merge_possible_ = file_count_ > 1 && ((all_video && all_audio) || (all_video && !any_audio) ||
                                        (all_audio && !any_video));
  merge_chosen_ = merge_chosen_ && merge_possible_;
  merge_item_.SetInputPath(files_.Item(0).input_path);
  merge_item_.media_kind = (all_video || !all_audio) ? 0 : 1;
  merge_item_.media = files_.Item(0).media;
  merge_item_.file_duration_sec = sum;
  if (keep_range) {
    merge_item_.Reclamp();
  } else {
    merge_item_.SetStart(0);
    merge_item_.SetEnd(sum);
  }
  merge_item_.ResetOutput();
  merge_item_.is_merged_output = true;
  merge_item_.media.video.present = any_video;
  merge_item_.media.audio.present = any_audio;
}

// ---- the steps of Convert ----

bool batch_driver::EnsureOutputFolder() {
  for (;;) {
    std::string folder = settings_.LastOutputFolder();
    if (Folder_Force(folder)) return true;
    Msg_Warning("Output folder \"" + folder +
                "\" cannot be created. Please choose another folder to save converted files.");
    if (exit_requested_) return false;  // the warning was closed by a signal: ask nothing more
    std::string chosen;
    if (!view_.ChooseOutputFolder(folder, chosen)) return false;
    chosen = WithSlash(chosen);
    if (chosen == folder) return false;
    settings_.SetLastOutputFolder(chosen);
  }
}

bool batch_driver::ShowOutputDialog() {
  if (files_.Count() == 0) return false;
  RecomputeMergeItem();
  output_format_rec rec;
  rec.folder = settings_.LastOutputFolder();
  rec.start = false;
  rec.profile_index = selected_profile_;
  rec.profiles = &profiles_;
  rec.merge_possible = merge_possible_;
  rec.merge = merge_chosen_;
  rec.merge_item = &merge_item_;
  rec.start = view_.ShowOutputDialog(rec);
  settings_.SetLastOutputFolder(rec.folder);
  selected_profile_ = rec.profile_index;
  if (const profile_item* p = ProfileList_Get(profiles_, selected_profile_)) {
    settings_.SetLastProfileId(p->data.preset.id);
    settings_.SetLastProfileDesc(std::string(p->data.preset.description));
  }
  merge_chosen_ = rec.merge;
  RecomputeMergeItem();
  reconvert_ = true;
  if (rec.start && AnyConverted() && !merge_chosen_)
    reconvert_ = Msg_YesNo("Some files were already converted. Convert them again?",
                           msg_result_no) == msg_result_yes;
  return rec.start;
}

void batch_driver::PrepareForBatch() {
  for (int i = 0; i < files_.Count(); ++i) {
    auto& f = files_.Item(i);
    if (reconvert_ || (f.status != status_done && f.status != status_done_earlier))
      f.ResetOutput();
    else
      f.status = status_done_earlier;
  }
}

std::string batch_driver::OutputBasePath(const std::string& input_path,
                                         const std::string& extension) const {
  std::string name = File_ChangeExt(FileNamePart(input_path), extension);
  if (merging_) name = "Merged " + name;
  return OutputFolder() + name;
}

std::string batch_driver::OutputFolder() const {
  std::string folder = settings_.LastOutputFolder();
  if (folder.empty()) folder = ".";
  return WithSlash(Path_Absolute(folder));
}

std::string batch_driver::MakeOutputName(const std::string& input_path,
                                         const std::string& extension) const {
  return Output_UniqueName(OutputBasePath(input_path, extension));
}

bool batch_driver::FinalizeItem(file_item& item) {
  // Never replaces a file: one that appeared during the conversion pushes the output to the
  // next free number, even when it appears between the check and the move.
  std::string final_path = Output_MoveNoReplace(item.output_short_path, item.output_path);
  if (final_path.empty()) return false;
  if (final_path != item.output_path) {
    std::string temp = item.output_short_path;
    item.SetOutputPath(final_path);
    item.output_short_path = temp;
  }
  return true;
}

void batch_driver::RecomputeTotal() {
  if (merging_) {
    total_length_ = merge_item_.SelectedLength();
    return;
  }
  total_length_ = files_.TotalSelectedLength(kBatchMask);
  // A batch that converts as files arrive counts the files still being probed at the mean
  // length of those known, until their own length is known: the first files done are not the
  // whole batch.
  if (batch_) {
    const int pending = PendingAdds();
    const int known = CountWithStatus(kBatchMask);
    if (pending > 0 && known > 0) total_length_ += pending * total_length_ / known;
  }
}

void batch_driver::StartProgress() {
  RecomputeTotal();
  predictor_.SetTotal(total_length_);
  batch_state_ = batch_initialising;
  done_length_ = 0;
  fraction_ = 0;
  elapsed_ = 0;
  current_name_.clear();
  final_text_.clear();
  view_.HideBalloon();
  view_.SetProgressBar(0);
  view_.ShowHidePanelCommand(false);
  view_.ShowShutdownBox(true, true);
  view_.ShowProgressPanel();
  view_.SetProgressLabel(progress_label::input, "Initializing...");
  view_.SetProgressLabel(progress_label::output, "");
  view_.SetProgressLabel(progress_label::profile, "");
  UpdateProgress(0, 0, 0);
  batch_state_ = batch_running;
  predictor_.Reset();
}

void batch_driver::UpdateProgress(double fraction, double elapsed, double remaining) {
  view_.SetProgressBar(fraction);
  title_ = "(" + IntText(static_cast<long long>(std::nearbyint(fraction * 100))) + "%) " +
           (paused_ ? "Paused - Flenmark" : "Flenmark");
  view_.SetTitle(title_);
  // Once the batch runs its time is always shown: a batch shorter than a second, or one paused
  // in its first second, took "0 sec", not no time.
  view_.SetProgressLabel(progress_label::elapsed, batch_state_ == batch_initialising
                                                      ? std::string()
                                                      : Duration_ToText(elapsed, false));
  view_.SetProgressLabel(progress_label::remaining,
                         remaining > 0.5 ? Duration_ToText(remaining, false) : std::string());
}

void batch_driver::FinishProgress() {
  elapsed_ = predictor_.Elapsed();
  view_.ShowShutdownBox(false, false);
  view_.ShowHidePanelCommand(true);
  if ((stop_request_ == stop_request || stop_request_ == stop_and_exit) && fraction_ < 1) {
    batch_state_ = batch_interrupted;
  } else {
    batch_state_ = batch_finished;
    fraction_ = 1;
  }
  UpdateProgress(fraction_, elapsed_, 0);
  title_ = "Flenmark";
  view_.SetTitle(title_);
  final_text_ =
      batch_state_ == batch_interrupted ? "Conversion interrupted" : "Conversion finished";
  view_.SetProgressLabel(progress_label::remaining, final_text_);
}

std::string Batch_BalloonText(bool stopped, int converted) {
  if (!stopped)
    return converted > 0 ? "Done. Click the right-hand set of Play / Explore buttons to view the "
                           "new files."
                         : "No files converted.";
  // A stopped batch is no success: it says so, and what it did convert.
  if (converted == 0) return "Stopped. No files converted.";
  return "Stopped. " + IntText(converted) + (converted == 1 ? " file was" : " files were") +
         " converted: click the right-hand set of Play / Explore buttons to view " +
         (converted == 1 ? "it." : "them.");
}

void batch_driver::ShowResults(std::vector<std::string>& errors) {
  view_.ShowBalloon(Batch_BalloonText(batch_state_ == batch_interrupted, converted_count_));
  if (batch_state_ == batch_finished && elapsed_ > 30 && settings_.PlaySound()) {
    const std::string sound = Settings_DoneSoundFile(settings_.program_folder);
    if (!sound.empty()) view_.PlaySound(sound);  // no sound file: silence, no message
  }
  if (AnyConverted() && settings_.AutoExplore()) {
    int row = view_.SelectedRow();
    if (row >= 0 && row < files_.Count() && !files_.Item(row).output_path.empty())
      view_.ExploreFile(files_.Item(row).output_path);
    else
      view_.ExploreFolder(settings_.LastOutputFolder());
  }
  if (!errors.empty()) {
    // Each failed file is listed with its reason (an output folder that takes no file is the
    // reason of every file it failed).
    if (merging_)
      Msg_Error("Merging failed:\r\n    " + FailedFile_Reason(merge_item_));
    else
      ShowFailedFilesMessage("Error converting these input files:", files_);
  }
}

// ---- one job ----

namespace {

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

}  // namespace

void batch_driver::FillJob(ffmpeg_handle job, profile_item& work, file_item& item) {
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

bool batch_driver::NothingToConvert(file_item& item) {
  if (!(item.file_duration_sec > 0 && item.SelectedLength() <= 0)) return false;
  // The encoder would write a stub of a few frames and call it a success.
  item.status = status_error;
  item.reason =
      "Nothing to convert: the start point is at or beyond the end of the file (its "
      "duration is " +
      Time_ToText(item.file_duration_sec, 2) + ").";
  return true;
}

temp_claim batch_driver::ClaimTemp(file_item& item, const std::string& folder,
                                   const std::string& out_dir) {
  // The temporary file is claimed at once so that no other conversion writes it too, and
  // stays locked while the claim is held, which tells a later start that its owner lives.
  errno = 0;
  temp_claim temp = Output_ClaimTemp(out_dir + std::string(temp_output_name));
  const int reserve_error = errno;
  if (!temp) {
    item.status = status_error;
    item.reason = "Cannot write to the output folder \"" + folder + "\": " +
                  (reserve_error != 0 ? Errno_Text(reserve_error) : "no file can be created") + ".";
  }
  return temp;
}

void batch_driver::EndItem(file_item& item, std::vector<std::string>& errors) {
  if (item.status == status_done) {
    item.output_size = File_Size(item.output_path);
  } else {
    item.SetOutputPath("");
    item.output_size = 0;
  }
  if (item.status == status_error) errors.push_back(item.input_path);
  done_length_ += item.SelectedLength();
  view_.RepaintList();
}

void batch_driver::SetRunResult(ffmpeg_handle job, file_item& item, bool ok, bool finalized,
                                int move_error) {
  if (!ok) {
    if (stop_request_ == stop_none) {
      item.status = status_error;
      item.reason = EncoderFailure(job, item.output_path);
    } else {
      item.status = status_interrupted;
      item.reason = "Stopped by the user.";
    }
  } else if (finalized) {
    item.status = status_done;
    ++converted_count_;
    // A merged output that had to take the next number: its inputs name that file, not the
    // one that took its place.
    if (merging_)
      for (int k = 0; k < files_.Count(); ++k)
        if (files_.Item(k).status == status_merging) files_.Item(k).SetOutputPath(item.output_path);
  } else {
    item.status = status_error;
    item.reason = "The converted file could not be moved to \"" + item.output_path + "\"" +
                  (move_error != 0 ? ": " + Errno_Text(move_error) : std::string()) + ".";
  }
}

void batch_driver::FailBeforeRun(file_item& item, const std::string& temp, const std::string& why,
                                 std::vector<std::string>& errors) {
  std::erase(running_temps_, temp);
  Output_Remove(temp);
  item.status = status_error;
  item.reason = why;
  item.SetOutputPath("");
  item.output_size = 0;
  errors.push_back(item.input_path);
}

// ---- planning without running ----

std::vector<planned_job> batch_driver::PlanJobs() {
  std::vector<planned_job> plan;
  const profile_item* chosen = ProfileList_Get(profiles_, selected_profile_);
  if (!chosen) return plan;
  auto work = std::make_unique<profile_item>();
  job_holder holder;
  ffmpeg_handle job = holder.job;
  const std::string out_dir = WithSlash(Path_Safe(OutputFolder()));
  merging_ = merge_chosen_;
  // Nothing is written while planning, so names given to earlier jobs count as taken.
  std::set<std::string> planned;
  auto take_name = [&](const std::string& base) {
    std::string name = Output_UniqueName(base, &planned);
    planned.insert(name);
    return name;
  };
  const std::string temp = Output_UniqueName(out_dir + std::string(temp_output_name));
  auto plan_one = [&](file_item& item, const std::string& input) {
    Profile_CopyData(*work, *chosen);
    file_item copy;
    copy.Assign(item);
    copy.SetOutputPath(
        take_name(OutputBasePath(copy.input_path, std::string(work->data.preset.extension))));
    const std::string output = copy.output_path;
    copy.output_short_path = temp;
    FillJob(job, *work, copy);
    // Built on a copy: building changes the job the way a conversion does.
    ffmpeg_rec copy_job = *job;
    plan.push_back({input, output, Ffmpeg_BuildArgs(&copy_job, Ffmpeg_InstalledCaps()), {}});
  };
  if (merging_) {
    for (int i = 0; i < files_.Count(); ++i) Ffmpeg_AddInput(job, files_.Item(i).input_short_path);
    // Inputs of unknown length make a merge of unknown length, which still runs.
    plan_one(merge_item_, merge_item_.input_path);
  } else {
    for (int i = 0; i < files_.Count(); ++i) {
      file_item& f = files_.Item(i);
      if (f.status != status_convert) continue;
      // Refused as the conversion refuses it, before a name is given to it.
      Profile_CopyData(*work, *chosen);
      if (std::string why = Convert_RefusalReason(f, *work); !why.empty()) {
        plan.push_back({f.input_path, {}, {}, std::move(why)});
        continue;
      }
      Ffmpeg_ClearInputs(job);
      Ffmpeg_AddInput(job, f.input_short_path);
      plan_one(f, f.input_path);
    }
  }
  merging_ = false;
  return plan;
}
