// Running a batch: the jobs of the files (or the one merge) start in the job pool, as many
// at once as the batch allows; Pump finishes the ones that ended, starts the next ones, tells
// the view each row's end in list order, and publishes the batch's end. Stop, Pause and the
// close requests act on the running jobs. Nothing here waits for an encoder, runs a nested
// event loop or opens a dialog, except the Stop and exit questions, asked where the user
// gives the command.
#include <algorithm>
#include <exception>
#include <map>
#include <random>
#include <stdexcept>

#include "foundation/kest_errors.h"
#include "foundation/msg_dlg.h"
#include "foundation/os_utils.h"
#include "profiles/output_profile_list.h"
#include "workflow/batch_driver.h"
#include "workflow/batch_parts.h"
#include "workflow/job_pool.h"

std::shared_ptr<batch_driver::waker> batch_driver::MakeWaker(batch_view& view) {
  return std::make_shared<batch_driver::waker>(view);
}

batch_driver::batch_driver(profile_list& profiles, app_settings& settings, batch_view& view)
    : profiles_(profiles), settings_(settings), view_(view), waker_(MakeWaker(view)) {
  random_ = [] {
    static std::minstd_rand gen{std::random_device{}()};
    return static_cast<int>(gen() % 3);
  };
}

batch_driver::~batch_driver() {
  // The window may be half gone: every encoder ends and no temporary file stays, quietly (each
  // job removes its own).
  if (batch_) {
    batch_->pool->StopAll();
    for (auto& j : batch_->jobs) batch_->pool->Finish(j->PoolId());
  }
  batch_.reset();
  adding_.reset();
}

void batch_driver::Signal() {
  waker_->Signal();
}

void batch_driver::SetWindowMode(window_mode mode) {
  window_mode_ = mode;
  view_.SetWindowMode(mode);
}

bool batch_driver::Busy() const {
  return adding_ != nullptr || batch_ != nullptr;
}

void batch_driver::WaitForEvent(int ms) {
  waker_->Wait(ms);
}

void batch_driver::RunUntilIdle(const std::function<void()>& tick) {
  for (;;) {
    Pump();
    ShowNews();
    if (!Busy()) return;
    if (tick) tick();
    Pump();
    ShowNews();
    if (!Busy()) return;
    WaitForEvent(50);
  }
}

int batch_driver::RunningJobs() const {
  return batch_ ? static_cast<int>(batch_->jobs.size()) : 0;
}

int batch_driver::JobsAtOnce() const {
  return batch_ ? batch_->limit : 0;
}

std::vector<std::string> batch_driver::RunningTemps() const {
  std::vector<std::string> temps;
  if (batch_)
    for (const auto& j : batch_->jobs) temps.push_back(j->Temp());
  return temps;
}

std::string batch_driver::RunningTemp() const {
  return batch_ && !batch_->jobs.empty() ? batch_->jobs.front()->Temp() : std::string();
}

double batch_driver::RowProgress(int row) const {
  if (!batch_) return -1;
  for (const auto& j : batch_->jobs)
    if (j->Row() == row) {
      const double length = j->Item().SelectedLength();
      return length > 0 ? std::clamp(j->position / length, 0.0, 1.0) : 0;
    }
  return -1;
}

// ---- stop, pause and close ----

void batch_driver::RequestStop() {
  if (batch_) {
    if (stop_ != stop_none) return;
    // While the question is open the running files go on, and one that ends meanwhile is
    // finished as usual (kept and shown Done); nothing new starts.
    stop_ = stop_kind::asked;
    const int answer = Msg_YesNo("Stop current conversion?", msg_result_no);
    // A close that came meanwhile stands.
    if (stop_ == stop_kind::asked) stop_ = answer == msg_result_yes ? stop_request : stop_none;
    Signal();
  } else if (adding_) {
    stop_ = stop_request;
    Signal();
  }
}

void batch_driver::StopQuietly() {
  if (!Busy() || stop_ != stop_none) return;
  stop_ = stop_request;
  Signal();
}

bool batch_driver::CloseRequest() {
  if (!Busy()) return true;
  // Asked already: the window may go; the driver's end stops what still runs, quietly.
  if (stop_ == stop_and_exit) return true;
  const stop_kind before = stop_;
  stop_ = stop_kind::asked;
  const int answer = Msg_YesNo("Abort current operation and exit?", msg_result_no);
  if (stop_ == stop_kind::asked) stop_ = answer == msg_result_yes ? stop_and_exit : before;
  Signal();
  return false;
}

void batch_driver::RequestExit() {
  exit_requested_ = true;
  if (!Busy()) return;
  stop_ = stop_and_exit;
  Signal();
}

void batch_driver::SetPaused(bool paused) {
  if (!batch_ || paused == paused_) return;
  paused_ = paused;
  if (paused)
    predictor_.Pause();
  else
    predictor_.Resume();
  batch_->pool->SetPaused(paused);
  UpdateProgress(fraction_, predictor_.Elapsed(), batch_->remaining);
  if (paused) view_.SetProgressLabel(progress_label::remaining, "Paused");
}

// ---- the batch ----

void batch_driver::StartBatch() {
  SetWindowMode(window_mode_converting);
  converted_count_ = 0;
  merging_ = merge_chosen_;
  paused_ = false;
  auto b = std::make_unique<batch>();
  std::shared_ptr<waker> w = waker_;
  b->pool = std::make_unique<job_pool>([w] { w->Signal(); });
  b->place.folder = OutputFolder();
  b->place.out_dir = WithSlash(Path_Safe(b->place.folder));
  b->limit = JobsLimit();
  batch_ = std::move(b);
  int count = 1;
  if (merging_) {
    for (int i = 0; i < files_.Count(); ++i) files_.Item(i).status = status_merging;
    current_item_ = &merge_item_;
  } else {
    count = CountWithStatus(StatusMask(status_convert));
  }
  StartProgress();
  view_.BatchStarted(count);
}

group_run::group_run() : handle(Ffmpeg_Create()) {}

group_run::~group_run() {
  Ffmpeg_Free(handle);
}

int batch_driver::RunningEncoders() const {
  if (!batch_) return 0;
  int n = static_cast<int>(batch_->groups.size());
  for (const auto& j : batch_->jobs) n += j->Grouped() ? 0 : 1;
  return n;
}

void batch_driver::StartNext() {
  batch& b = *batch_;
  if (!b.retry.empty()) {
    const int row = b.retry.front();
    b.retry.pop_front();
    StartJob(row);
    return;
  }
  const int row = merging_ ? -1 : b.next;
  ++b.next;
  const profile_item* chosen = ProfileList_Get(profiles_, selected_profile_);
  if (row >= 0 && chosen && Groupable(row, *chosen)) {
    // The batch's files share the encoders: the rows, and those still being added.
    const int size = Batch_GroupSize(files_.Count() + PendingAdds(), b.limit);
    std::vector<int> rows{row};
    while (static_cast<int>(rows.size()) < size && b.next < files_.Count() &&
           Groupable(b.next, *chosen))
      rows.push_back(b.next++);
    if (rows.size() >= 2) {
      StartGroup(rows);
      return;
    }
  }
  StartJob(row);
}

void batch_driver::StartGroup(const std::vector<int>& rows) {
  batch& b = *batch_;
  const profile_item* chosen = ProfileList_Get(profiles_, selected_profile_);
  if (!chosen) throw std::runtime_error("No output profile is selected.");
  std::vector<std::unique_ptr<conversion_job>> prepared;
  for (const int row : rows) {
    b.tried = row;
    file_item& item = files_.Item(row);
    auto job = std::make_unique<conversion_job>(row, item, *chosen);
    const std::string base =
        OutputBasePath(item.input_path, std::string(job->Profile().data.preset.extension));
    if (job->Prepare({item.input_short_path}, base, b.place, b.held))
      prepared.push_back(std::move(job));
    else
      EndJob(*job);
  }
  if (prepared.size() == 1) {
    // Alone after all: a start of its own, with the text of a single file.
    std::unique_ptr<conversion_job> job = std::move(prepared.front());
    if (!job->Launch(*b.pool)) {
      EndJob(*job);
      return;
    }
    const int row = job->Row();
    b.jobs.push_back(std::move(job));
    view_.FileStarted(row);
    return;
  }
  if (prepared.empty()) return;
  auto group = std::make_unique<group_run>();
  std::vector<ffmpeg_handle> handles;
  for (const auto& job : prepared) {
    handles.push_back(job->Handle());
    Ffmpeg_AddInput(group->handle, job->Item().input_short_path);
  }
  // The outputs too are names the console text may hold (its messages are told apart from
  // them); the group's completeness is judged per output, after the run.
  for (const auto& job : prepared) group->handle->input_paths.push_back(job->Temp());
  group->handle->several_outputs = true;
  int id = 0;
  try {
    std::string args = Ffmpeg_BuildGroupArgs(handles, Ffmpeg_InstalledCaps());
    id = b.pool->Start(group->handle, std::move(args));
  } catch (const std::exception& e) {
    // Each file fails with the reason, as it would on its own.
    for (auto& job : prepared) {
      job->Fail(e.what());
      EndJob(*job);
    }
    return;
  }
  for (auto& job : prepared) {
    job->JoinGroup(id);
    group->parts.push_back(job.get());
    const int row = job->Row();
    b.jobs.push_back(std::move(job));
    view_.FileStarted(row);
  }
  b.groups.emplace(id, std::move(group));
}

void batch_driver::FinishGroup(int pool_id) {
  batch& b = *batch_;
  const job_pool_state st = b.pool->Finish(pool_id);
  auto found = b.groups.find(pool_id);
  if (found == b.groups.end()) return;
  std::unique_ptr<group_run> group = std::move(found->second);
  b.groups.erase(found);
  for (conversion_job* part : group->parts) {
    auto it = std::find_if(b.jobs.begin(), b.jobs.end(),
                           [part](const auto& j) { return j.get() == part; });
    if (it == b.jobs.end()) continue;
    std::unique_ptr<conversion_job> job = std::move(*it);
    b.jobs.erase(it);
    // A whole output: the encoder succeeded and wrote this file. Never Done otherwise: a
    // stopped group's files are Stopped, a failed or killed group's files are converted
    // again one per start, each with its own result and reason.
    const bool whole = !st.error && st.ok && File_Size(job->Temp()) > 0;
    if (whole || st.error || Stopping()) {
      job_pool_state own = st;
      own.ok = whole;
      job->Finish(own, Stopping());
      EndJob(*job);
    } else {
      job->Requeue();
      b.retry.push_back(job->Row());
    }
  }
  std::sort(b.retry.begin(), b.retry.end());
}

void batch_driver::StartJob(int row) {
  batch& b = *batch_;
  file_item& item = row < 0 ? merge_item_ : files_.Item(row);
  if (row >= 0 && item.status != status_convert) {
    b.ended[static_cast<std::size_t>(row)] = row_end::skipped;
    return;
  }
  const profile_item* chosen = ProfileList_Get(profiles_, selected_profile_);
  if (!chosen) throw std::runtime_error("No output profile is selected.");
  b.tried = row;
  auto job = std::make_unique<conversion_job>(row, item, *chosen);
  std::vector<std::string> inputs;
  if (row < 0) {
    for (int k = 0; k < files_.Count(); ++k) inputs.push_back(files_.Item(k).input_short_path);
  } else {
    inputs.push_back(item.input_short_path);
  }
  const std::string base =
      OutputBasePath(item.input_path, std::string(job->Profile().data.preset.extension));
  const bool running = job->Start(*b.pool, inputs, base, b.place, b.held);
  // The inputs of a merge name its output from the start.
  if (row < 0)
    for (int k = 0; k < files_.Count(); ++k)
      if (files_.Item(k).status == status_merging) files_.Item(k).SetOutputPath(item.output_path);
  if (!running) {
    EndJob(*job);
    return;
  }
  b.jobs.push_back(std::move(job));
  view_.FileStarted(row);
}

void batch_driver::EndJob(conversion_job& job) {
  batch& b = *batch_;
  file_item& item = job.Item();
  if (item.status == status_done) {
    ++converted_count_;
    item.output_size = File_Size(item.output_path);
    // A merged output that had to take the next number: its inputs name that file, not the
    // one that took its place.
    if (job.Row() < 0)
      for (int k = 0; k < files_.Count(); ++k)
        if (files_.Item(k).status == status_merging) files_.Item(k).SetOutputPath(item.output_path);
  } else {
    item.SetOutputPath("");
    item.output_size = 0;
  }
  if (item.status == status_error) b.failed = true;
  done_length_ += item.SelectedLength();
  if (job.Row() >= 0) b.ended[static_cast<std::size_t>(job.Row())] = row_end::ended;
  view_.RepaintList();
}

void batch_driver::AbortJobs(const std::string& why) {
  if (!batch_) return;
  batch& b = *batch_;
  b.pool->StopAll();
  std::map<int, job_pool::state> ends;  // a group's files share their encoder's end
  for (auto& j : b.jobs) {
    if (!ends.contains(j->PoolId())) ends[j->PoolId()] = b.pool->Finish(j->PoolId());
    const job_pool::state& st = ends[j->PoolId()];
    // Ended well before the error: kept when it can be finished (a group's file only when its
    // output is whole).
    if (!st.error && st.ok && (!j->Grouped() || File_Size(j->Temp()) > 0)) {
      try {
        j->Finish(st, Stopping());
        EndJob(*j);
        continue;
      } catch (...) {
      }
    }
    j->Fail(why);
    if (j->Item().status == status_error) b.failed = true;
  }
  b.jobs.clear();
  b.groups.clear();
  current_item_ = nullptr;
  batch_.reset();
  merging_ = false;
  paused_ = false;
}

// The rows (or the one merge) a batch goes through.
// Inputs of unknown length make a merge of unknown length, which still runs.
static int Units(bool merging, int rows) {
  return merging ? 1 : rows;
}

void batch_driver::PumpBatch() {
  batch& b = *batch_;
  const int units = Units(merging_, files_.Count());
  if (!merging_ && static_cast<int>(b.ended.size()) < units)
    b.ended.resize(static_cast<std::size_t>(units), row_end::running);
  // Files that arrived since: the whole batch grows. The round that ends the adding takes the
  // last files too, so the total is made once more after it.
  if (!merging_ && (adding_ || b.total_while_adding)) {
    b.total_while_adding = adding_ != nullptr;
    RecomputeTotal();
    predictor_.SetTotal(total_length_);
  }
  bool changed = false;
  // The last progress of every job, those that ended since included, is shown before they are
  // finished.
  if (!b.jobs.empty()) ShowJobProgress();
  // Ended jobs first: a file that ends while a question is open is finished as usual.
  for (std::size_t k = 0; k < b.jobs.size();) {
    if (!b.pool->Get(b.jobs[k]->PoolId()).ended) {
      ++k;
      continue;
    }
    if (b.jobs[k]->Grouped()) {
      // Its files are taken out of the running jobs, from this one on.
      FinishGroup(b.jobs[k]->PoolId());
      changed = true;
      continue;
    }
    std::unique_ptr<conversion_job> job = std::move(b.jobs[k]);
    b.jobs.erase(b.jobs.begin() + static_cast<std::ptrdiff_t>(k));
    job->Finish(b.pool->Finish(job->PoolId()), Stopping());
    EndJob(*job);
    changed = true;
  }
  if (Stopping()) {
    if (!b.jobs.empty() && !b.pool->Stopping()) b.pool->StopAll();
  } else if (stop_ == stop_none) {
    // Nothing new starts while paused, or while a question about stopping is open.
    while (!paused_ && RunningEncoders() < b.limit && (b.next < units || !b.retry.empty())) {
      StartNext();
      changed = true;
    }
  }
  // Results in list order: a row is told as soon as it and every row before it have ended.
  if (!merging_) {
    while (b.reported < b.next &&
           b.ended[static_cast<std::size_t>(b.reported)] != row_end::running) {
      if (b.ended[static_cast<std::size_t>(b.reported)] == row_end::ended)
        view_.FileEnded(b.reported);
      ++b.reported;
    }
  }
  // The progress was shown above; the labels follow the jobs that run now.
  if (!b.jobs.empty())
    ShowRunningLabels();
  else if (changed)
    view_.RepaintList();
  // The batch ends when nothing runs and nothing is left to start, never while a question
  // about stopping is open.
  const bool all_started = b.next >= units && b.retry.empty() && !adding_;
  if (stop_ != stop_kind::asked && b.jobs.empty() && (all_started || Stopping())) EndBatch();
}

void batch_driver::EndBatch() {
  std::unique_ptr<batch> b = std::move(batch_);
  if (!b->named) {
    // No encoder ran (every file failed before it started, or no file came): the panel names
    // the last file tried instead of still "Initializing...".
    const profile_item* chosen = ProfileList_Get(profiles_, selected_profile_);
    if (b->tried != -2 && chosen && (b->tried < 0 || b->tried < files_.Count())) {
      ShowFileLabels(b->tried, *chosen);
    } else {
      view_.SetProgressLabel(progress_label::input, "");
    }
  }
  const bool failed = b->failed;
  b.reset();
  current_item_ = nullptr;
  if (paused_) {
    paused_ = false;
    predictor_.Resume();
  }
  if (merging_) {
    // Every input row tells the merge's result, and keeps the merged output's name.
    SetAllStatus(merge_item_.status);
    for (int k = 0; k < files_.Count(); ++k) files_.Item(k).reason = merge_item_.reason;
    for (int k = 0; k < files_.Count(); ++k) view_.FileEnded(k);
  }
  FinishProgress();
  view_.RepaintList();
  if (!adding_) SetWindowMode(window_mode_idle);
  // Told before any question or message: the desktop's notice is for a window not looked at.
  view_.BatchEnded();
  if (stop_ == stop_and_exit) {
    merging_ = false;
    view_.CloseWindow();
    return;
  }
  batch_summary summary;
  summary.stopped = batch_state_ == batch_interrupted;
  summary.merged = merging_;
  summary.converted = converted_count_;
  summary.elapsed = elapsed_;
  summary.failed = failed;
  if (merging_ && failed) summary.merge_failure = FailedFile_Reason(merge_item_);
  summary.power_off = view_.ShutdownTicked() && batch_state_ == batch_finished;
  merging_ = false;
  ended_batches_.push_back(std::move(summary));
  view_.NewsPublished();
}

// ---- the pump ----

void batch_driver::Pump() {
  try {
    if (adding_) PumpAdding();
    if (batch_) PumpBatch();
  } catch (...) {
    EndByError();
  }
}

void batch_driver::EndByError() {
  // A window or a file operation that throws: every encoder ends, no temporary file stays
  // behind, and the error is published.
  const bool converting = batch_ != nullptr;
  if (batch_) AbortJobs("Stopped by an unexpected error.");
  if (adding_) adding_.reset();
  merging_ = false;
  if (window_mode_ != window_mode_idle) SetWindowMode(window_mode_idle);
  ReportError(false, converting ? "Convert" : "AddFiles", "", error_news_, "");
  view_.NewsPublished();
}
