// The steps of Convert and the names of the outputs: the output folder, the output settings
// dialog and its question, which files a batch converts, the merge item, the whole batch's
// length, and the jobs a batch would run, planned without running.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>

#include "encoder/ffmpeg_job.h"
#include "foundation/kest_errors.h"
#include "foundation/msg_dlg.h"
#include "foundation/os_utils.h"
#include "foundation/string_utils.h"
#include "profiles/output_profile_list.h"
#include "workflow/app_settings.h"
#include "workflow/batch_driver.h"
#include "workflow/batch_parts.h"
#include "workflow/convert_checks.h"
#include "workflow/output_files.h"

namespace {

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

// ---- list operations ----

int batch_driver::CountWithStatus(std::uint32_t mask) const {
  int n = 0;
  for (int i = 0; i < files_.Count(); ++i) {
    if (mask & StatusMask(files_.Item(i).status)) ++n;
  }
  return n;
}

void batch_driver::SetAllStatus(item_status status) {
  for (int i = 0; i < files_.Count(); ++i) files_.Item(i).status = status;
}

bool batch_driver::AnyConverted() const {
  return CountWithStatus(StatusMask(status_done) | StatusMask(status_done_earlier)) > 0;
}

void batch_driver::RecomputeMergeItem() {
  const int file_count = files_.Count();
  if (file_count == 0) {
    merge_item_.Init();
    merge_possible_ = false;
    merge_chosen_ = false;
    return;
  }
  const bool keep_range = std::fabs(merge_item_.start_sec) > 0.5 ||
                          std::fabs(merge_item_.end_sec - merge_item_.file_duration_sec) > 0.5;
  bool all_video = true, all_audio = true, any_video = false, any_audio = false;
  double sum = 0;
  for (int i = 0; i < file_count; ++i) {
    const auto& f = files_.Item(i);
    bool v = f.media.video.present && f.media.video.supported;
    bool a = f.media.audio.present && f.media.audio.supported;
    all_video = all_video && v;
    all_audio = all_audio && a;
    any_video = any_video || v;
    any_audio = any_audio || a;
    sum += f.file_duration_sec;
  }
  merge_possible_ = file_count > 1 && ((all_video && all_audio) || (all_video && !any_audio) ||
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

void batch_driver::Convert() {
  if (Busy() || exit_requested_) return;
  try {
    stop_ = stop_none;
    current_item_ = nullptr;
    if (!EnsureOutputFolder()) return;
    // A signal close during the dialog or its question cancels them: nothing starts.
    if (!ShowOutputDialog() || exit_requested_) return;
    PrepareForBatch();
    view_.RepaintList();
    if (CountWithStatus(StatusMask(status_convert)) == 0) return;
    StartBatch();
  } catch (...) {
    if (batch_) AbortJobs("Stopped by an unexpected error.");
    merging_ = false;
    if (window_mode_ != window_mode_idle) SetWindowMode(window_mode_idle);
    std::string message;
    ReportError(true, "Convert", "", message, "");
    return;
  }
  Pump();
}

bool batch_driver::ConvertAsAdded(std::function<void(file_item&)> added) {
  if (batch_) return false;
  if (!adding_ && files_.Count() == 0) return false;
  current_item_ = nullptr;
  reconvert_ = true;
  PrepareForBatch();
  for (int i = 0; i < files_.Count(); ++i)
    if (added) added(files_.Item(i));
  if (adding_) adding_->added = std::move(added);
  if (!adding_ && CountWithStatus(StatusMask(status_convert)) == 0) return false;
  StartBatch();
  Pump();
  return true;
}

// ---- planning without running ----

int Batch_GroupSize(int files, int encoders) {
  const int groups = 2 * std::max(1, encoders);
  return std::clamp((files + groups - 1) / groups, 1, group_max_files);
}

int batch_driver::JobsLimit() const {
  if (merge_chosen_) return 1;
  if (convert_jobs_ > 0) return convert_jobs_;
  // Audio encoders use one core each; video encoders use every core already.
  const profile_item* chosen = ProfileList_Get(profiles_, selected_profile_);
  return chosen && chosen->data.has_video ? 1 : Workflow_DefaultJobs(64);
}

bool batch_driver::Groupable(int row, const profile_item& profile) const {
  if (!group_short_ || merging_ || profile.data.has_video) return false;
  const file_item& f = files_.Item(row);
  if (f.status != status_convert || f.file_duration_sec <= 0) return false;
  const double length = f.SelectedLength();
  if (length <= 0 || length >= group_max_seconds) return false;
  // A file the conversion refuses ends on its own, with its reason.
  return Convert_RefusalReason(f, profile).empty();
}

std::vector<planned_job> batch_driver::PlanJobs() {
  std::vector<planned_job> plan;
  const profile_item* chosen = ProfileList_Get(profiles_, selected_profile_);
  if (!chosen) return plan;
  auto work = std::make_unique<profile_item>();
  const std::unique_ptr<ffmpeg_rec, void (*)(ffmpeg_handle)> holder(Ffmpeg_Create(), Ffmpeg_Free);
  ffmpeg_handle job = holder.get();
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
  // The job of one file (or of the merge) as Convert fills it, built on copies: building changes
  // the job the way a conversion does.
  auto fill_one = [&](file_item& item, ffmpeg_rec& rec, const std::string& temp_name) {
    Profile_CopyData(*work, *chosen);
    file_item copy;
    copy.Assign(item);
    copy.SetOutputPath(
        take_name(OutputBasePath(copy.input_path, std::string(work->data.preset.extension))));
    copy.output_short_path = temp_name;
    Job_Fill(&rec, *work, copy);
    return copy.output_path;
  };
  auto plan_one = [&](file_item& item, const std::string& input) {
    ffmpeg_rec rec = *job;
    const std::string output = fill_one(item, rec, temp);
    plan.push_back({input, output, Ffmpeg_BuildArgs(&rec, Ffmpeg_InstalledCaps()), {}});
  };
  if (merging_) {
    for (int i = 0; i < files_.Count(); ++i) Ffmpeg_AddInput(job, files_.Item(i).input_short_path);
    // Inputs of unknown length make a merge of unknown length, which still runs.
    plan_one(merge_item_, merge_item_.input_path);
    merging_ = false;
    return plan;
  }
  const int limit = JobsLimit();
  int groups = 0;
  for (int i = 0; i < files_.Count(); ++i) {
    file_item& f = files_.Item(i);
    if (f.status != status_convert) continue;
    // Refused as the conversion refuses it, before a name is given to it.
    if (std::string why = Convert_RefusalReason(f, *chosen); !why.empty()) {
      plan.push_back({f.input_path, {}, {}, std::move(why)});
      continue;
    }
    // Short files share an encoder start as Convert groups them: the next ones in list order.
    std::vector<int> rows{i};
    if (Groupable(i, *chosen)) {
      const int size = Batch_GroupSize(files_.Count(), limit);
      while (static_cast<int>(rows.size()) < size && rows.back() + 1 < files_.Count() &&
             Groupable(rows.back() + 1, *chosen))
        rows.push_back(rows.back() + 1);
    }
    if (rows.size() == 1) {
      Ffmpeg_ClearInputs(job);
      Ffmpeg_AddInput(job, f.input_short_path);
      plan_one(f, f.input_path);
      continue;
    }
    ++groups;
    std::set<std::string> temps;
    std::vector<ffmpeg_rec> recs(rows.size());
    std::vector<ffmpeg_handle> handles;
    const std::size_t first = plan.size();
    for (std::size_t k = 0; k < rows.size(); ++k) {
      file_item& member = files_.Item(rows[k]);
      const std::string temp_name =
          Output_UniqueName(out_dir + std::string(temp_output_name), &temps);
      temps.insert(temp_name);
      Ffmpeg_AddInput(&recs[k], member.input_short_path);
      const std::string output = fill_one(member, recs[k], temp_name);
      plan.push_back({member.input_path, output, {}, {}, groups});
      handles.push_back(&recs[k]);
    }
    const std::string args = Ffmpeg_BuildGroupArgs(handles, Ffmpeg_InstalledCaps());
    for (std::size_t k = first; k < plan.size(); ++k) plan[k].args = args;
    i = rows.back();
  }
  merging_ = false;
  return plan;
}
