// The batch driver's running part: adding files (probes on worker threads) and converting
// (encoders in the job pool) both run in the background. Workers touch neither the list nor
// the window; Pump, on the owner's thread, takes their results in list order and tells the
// view. Nothing here waits for an encoder or runs a nested event loop.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "encoder/ffmpeg_job.h"
#include "foundation/kest_errors.h"
#include "foundation/msg_dlg.h"
#include "foundation/os_utils.h"
#include "foundation/platform/process.h"
#include "foundation/string_utils.h"
#include "profiles/output_profile_list.h"
#include "workflow/app_settings.h"
#include "workflow/batch_driver.h"
#include "workflow/batch_driver_internal.h"
#include "workflow/convert_checks.h"
#include "workflow/input_folders.h"
#include "workflow/job_pool.h"
#include "workflow/output_files.h"

using namespace batch_detail;

// Wakes the owner: a wait loop through the condition, a window through its view.
struct batch_driver::waker {
  explicit waker(batch_view& v) : view(v) {}
  void Signal() {
    {
      std::lock_guard lock(mutex);
      signalled = true;
    }
    ready.notify_all();
    view.WakeUp();
  }
  void Wait(int ms) {
    std::unique_lock lock(mutex);
    ready.wait_for(lock, std::chrono::milliseconds(ms), [this] { return signalled; });
    signalled = false;
  }
  batch_view& view;
  std::mutex mutex;
  std::condition_variable ready;
  bool signalled = false;
};

std::shared_ptr<batch_driver::waker> batch_driver::MakeWaker(batch_view& view) {
  return std::make_shared<batch_driver::waker>(view);
}

namespace {

// Probes files on worker threads, several at once, in the order given. The owner takes the
// results in that order; workers never touch the list or the window.
class parallel_probe {
 public:
  parallel_probe(std::vector<std::string> paths, const std::vector<bool>& skip, int jobs, int nice,
                 std::function<void()> wake)
      : paths_(std::move(paths)), slots_(paths_.size()), nice_(nice), wake_(std::move(wake)) {
    for (std::size_t i = 0; i < paths_.size(); ++i)
      if (!skip[i]) order_.push_back(i);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(jobs), order_.size());
    try {
      stop_signals_blocked blocked;  // the stop signals reach the owner's thread
      for (std::size_t k = 0; k < n; ++k) workers_.emplace_back([this] { Work(); });
    } catch (...) {
      Stop();
      throw;
    }
  }
  ~parallel_probe() { Stop(); }
  parallel_probe(const parallel_probe&) = delete;
  parallel_probe& operator=(const parallel_probe&) = delete;

  // The result of path i, when it is there.
  bool Take(std::size_t i, int& result, std::unique_ptr<file_item>& item, std::string& reason) {
    std::lock_guard lock(mutex_);
    if (!slots_[i].done) return false;
    item = std::move(slots_[i].item);
    result = slots_[i].result;
    reason = std::move(slots_[i].reason);
    return true;
  }
  // Ends every running probe at once and waits for the workers.
  void Stop() {
    stop_.store(true);
    for (auto& w : workers_)
      if (w.joinable()) w.join();
    workers_.clear();
  }

 private:
  struct slot {
    bool done = false;
    int result = 1;
    std::unique_ptr<file_item> item;
    std::string reason;
  };

  void Work() {
    // Probes are background work: they (and the encoders they start) yield to the window.
    Thread_Yield(nice_);
    const ffmpeg_idle_handler idle = [this] { return !stop_.load(); };
    for (;;) {
      // A chunk of the next paths in order: small at first, so that the first rows (and the
      // first conversions of a batch that converts as files arrive) come early, then larger,
      // so that many files cost few encoder starts.
      std::vector<std::size_t> chunk;
      {
        std::lock_guard lock(mutex_);
        if (stop_.load() || next_ >= order_.size()) return;
        const std::size_t size = std::min<std::size_t>(chunk_size_, order_.size() - next_);
        for (std::size_t k = 0; k < size; ++k) chunk.push_back(order_[next_++]);
        chunk_size_ = std::min<std::size_t>(chunk_size_ * 2, kMaxChunk);
      }
      std::vector<std::string> chunk_paths;
      for (std::size_t i : chunk) chunk_paths.push_back(paths_[i]);
      std::vector<file_probe_result> results;
      try {
        FileItem_ProbeMany(chunk_paths, results, idle);
      } catch (...) {
        results.clear();
      }
      if (stop_.load()) return;  // a probe cut short by the Stop says nothing about the file
      results.resize(chunk.size());
      {
        std::lock_guard lock(mutex_);
        for (std::size_t k = 0; k < chunk.size(); ++k) {
          slot& s = slots_[chunk[k]];
          s.result = results[k].code < 0 ? 1 : results[k].code;
          s.item = std::move(results[k].item);
          s.reason = std::move(results[k].reason);
          s.done = true;
        }
      }
      if (wake_) wake_();
    }
  }

  static constexpr std::size_t kMaxChunk = 32;
  const std::vector<std::string> paths_;
  std::vector<std::size_t> order_;  // the paths to probe, in the order given
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::vector<slot> slots_;     // guarded by mutex_
  std::size_t next_ = 0;        // guarded by mutex_
  std::size_t chunk_size_ = 1;  // guarded by mutex_
  std::atomic<bool> stop_{false};
  const int nice_;
  std::function<void()> wake_;
};

}  // namespace

struct batch_driver::adding {
  // Folders among the given paths are walked first, on a thread of their own.
  std::thread walker;
  std::atomic<bool> walked{false};
  std::atomic<bool> stop_walk{false};
  std::vector<std::string> given;  // the walk's result, written by the walker until `walked`
  std::vector<std::string> paths;
  std::vector<bool> skip;
  std::unique_ptr<parallel_probe> probes;
  std::size_t next = 0;  // the next path to take, in the order given
  std::vector<std::string> errors;
  std::function<void(file_item&)> added;  // a batch converting as files arrive adjusts them

  // The paths not taken yet that will be probed (each may still become a row).
  int Pending() const {
    int n = 0;
    for (std::size_t i = next; i < paths.size(); ++i) n += skip[i] ? 0 : 1;
    return n;
  }

  ~adding() {
    stop_walk = true;
    if (walker.joinable()) walker.join();
  }
};

struct batch_driver::running_job {
  int row = 0;  // -1: the merge
  file_item* item = nullptr;
  std::string planned;  // the output name it holds among the running jobs
  temp_claim claim;     // locked while the job runs: the temporary file's owner is alive
  std::string temp;
  job_holder holder;
  profile_item work;
  int id = 0;  // in the pool
  double position = 0;
  std::int64_t size_kb = 0;
};

struct batch_driver::batch {
  std::unique_ptr<job_pool> pool;
  std::vector<std::unique_ptr<running_job>> jobs;  // in the order started
  std::set<std::string> planned;                   // output names held by running jobs
  std::string folder, out_dir;
  int limit = 1;            // jobs at once
  int next = 0;             // the next row (or the merge, 0) to start
  int reported = 0;         // rows told FileEnded, in list order
  bool named = false;       // the panel has named a running file
  int tried = -2;           // the last row (-1: the merge) whose conversion was tried
  std::vector<char> ended;  // per row: 0 not ended, 1 ended, 2 skipped
  std::vector<std::string> errors;
  double last_position = -1;
  double remaining = 0;
  int shown_row = -2;  // the row the progress panel names (-1: the merge)
  int shown_running = -1;
  bool total_while_adding = true;  // the total was last made while files were still coming
};

batch_driver::batch_driver(profile_list& profiles, app_settings& settings, batch_view& view)
    : profiles_(profiles), settings_(settings), view_(view), waker_(MakeWaker(view)) {
  random_ = [] {
    static std::minstd_rand gen{std::random_device{}()};
    return static_cast<int>(gen() % 3);
  };
}

batch_driver::~batch_driver() {
  // The window may be half gone: every encoder ends and no temporary file stays, quietly.
  if (batch_) {
    batch_->pool->StopAll();
    for (auto& j : batch_->jobs) {
      batch_->pool->Finish(j->id);
      Output_Remove(j->temp);
    }
  }
  batch_.reset();
  adding_.reset();
}

void batch_driver::Signal() {
  waker_->Signal();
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
    if (!Busy()) return;
    if (tick) tick();
    Pump();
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

double batch_driver::RowProgress(int row) const {
  if (!batch_) return -1;
  for (const auto& j : batch_->jobs)
    if (j->row == row) {
      const double length = j->item->SelectedLength();
      return length > 0 ? std::clamp(j->position / length, 0.0, 1.0) : 0;
    }
  return -1;
}

// ---- adding files ----

void batch_driver::AddFiles(const std::vector<std::string>& files_and_folders) {
  if (Busy() || exit_requested_ || files_and_folders.empty()) return;
  stop_request_ = stop_none;
  unopened_.clear();
  refused_.clear();
  const bool any_folder =
      std::any_of(files_and_folders.begin(), files_and_folders.end(), [](const std::string& p) {
        std::error_code ec;
        return !p.empty() && std::filesystem::is_directory(p, ec);
      });
  view_.HideBalloon();
  view_.HideProgressPanel();
  SetWindowMode(window_mode_adding);
  try {
    adding_ = std::make_unique<adding>();
    if (any_folder) {
      // A large or slow folder is walked while the window goes on; the row being opened names
      // the first path given meanwhile.
      adding* a = adding_.get();
      std::shared_ptr<waker> w = waker_;
      folder_walk walk = folder_walk_ ? folder_walk_
                                      : folder_walk([](const std::vector<std::string>& paths,
                                                       const std::function<bool()>& keep_going,
                                                       std::vector<std::string>* problems) {
                                          return Paths_ExpandFolders(paths, keep_going, problems);
                                        });
      a->walker = std::thread([a, w, walk, files_and_folders, nice = probe_nice_] {
        Thread_Yield(nice);
        try {
          a->given = walk(
              files_and_folders, [a] { return !a->stop_walk; }, &a->errors);
        } catch (...) {
          a->given.clear();
          a->errors.push_back("The folders could not be read.");
        }
        a->walked = true;
        w->Signal();
      });
      current_name_ = files_and_folders.front();
      view_.SetRowCount(files_.Count() + 1);
      if (files_.Count() == 0) view_.RefreshActions();
    } else {
      adding_->walked = true;
      TakePaths(files_and_folders);
    }
  } catch (...) {
    adding_.reset();
    SetWindowMode(window_mode_idle);
    throw;
  }
  Pump();
}

void batch_driver::TakePaths(const std::vector<std::string>& given) {
  adding& a = *adding_;
  if (given.empty()) return;  // nothing to probe: the adding ends with the folders' problems
  for (const auto& g : given) {
    a.paths.push_back(Path_Absolute(Shortcut_Resolve(g)));
    a.skip.push_back(File_IsExcludedExtension(a.paths.back()));
  }
  std::shared_ptr<waker> w = waker_;
  a.probes = std::make_unique<parallel_probe>(a.paths, a.skip, probe_jobs_, probe_nice_,
                                              [w] { w->Signal(); });
  // The row being opened names the next file in the order given.
  current_name_ = a.paths.front();
  view_.SetRowCount(files_.Count() + 1);
  if (files_.Count() == 0) view_.RefreshActions();
}

void batch_driver::AddResult(int result, std::size_t index, const std::string& path,
                             std::unique_ptr<file_item> item, const std::string& reason,
                             std::vector<std::string>& errors) {
  if (result == 0) {
    files_.InsertItem(files_.Count(), std::move(item));
    return;
  }
  if (result == 1)
    errors.push_back("Program error. Please reinstall the application.");
  else
    errors.push_back(reason.empty() ? path : path + ": " + reason);
  refused_.push_back({index, path, reason.empty() ? std::string("not a media file") : reason});
}

void batch_driver::PumpAdding() {
  adding& a = *adding_;
  if (!a.probes) {
    // The folders are being walked: a Stop ends the walk, and the adding with it.
    if (stop_request_ != stop_none) a.stop_walk = true;
    if (!a.walked) return;
    a.walker.join();
    if (stop_request_ == stop_none) TakePaths(a.given);
    if (!a.probes) {
      EndAdding();
      return;
    }
  }
  const int rows_before = files_.Count();
  while (a.next < a.paths.size() && stop_request_ == stop_none) {
    const std::size_t i = a.next;
    if (a.skip[i]) {
      // Not in the message (a dropped folder holds many such files), but told to whoever asks.
      refused_.push_back({i, a.paths[i], "not a media file"});
    } else {
      int r = 1;
      std::unique_ptr<file_item> item;
      std::string reason;
      if (!a.probes->Take(i, r, item, reason)) break;
      const int before = files_.Count();
      AddResult(r, i, a.paths[i], std::move(item), reason, a.errors);
      if (a.added && files_.Count() > before) a.added(files_.Item(before));
    }
    ++a.next;
  }
  if (a.next < a.paths.size() && stop_request_ == stop_none) {
    if (files_.Count() != rows_before || current_name_ != a.paths[a.next]) {
      current_name_ = a.paths[a.next];
      view_.SetRowCount(files_.Count() + 1);
    }
    return;
  }
  EndAdding();
}

void batch_driver::EndAdding() {
  std::unique_ptr<adding> a = std::move(adding_);
  if (a->probes) a->probes->Stop();
  for (std::size_t i = a->next; i < a->paths.size(); ++i)
    if (!a->skip[i]) unopened_.push_back(a->paths[i]);
  std::vector<std::string> errors = std::move(a->errors);
  a.reset();
  RecomputeMergeItem();
  view_.SetRowCount(files_.Count());
  if (!batch_) {
    view_.SelectRow(files_.Count() - 1);
    view_.RepaintList();
    SetWindowMode(window_mode_idle);
  } else {
    view_.RepaintList();
  }
  if (!errors.empty() && stop_request_ != stop_and_exit)
    ShowFileListMessage("Error opening files:", errors);
  if (stop_request_ == stop_and_exit && !batch_) view_.CloseWindow();
}

int batch_driver::PendingAdds() const {
  return adding_ ? adding_->Pending() : 0;
}

// ---- stop, pause and close ----

void batch_driver::RequestStop() {
  if (batch_) {
    if (stop_request_ != stop_none) return;
    // While the question is open the running files go on, and one that ends meanwhile is
    // finished as usual (kept and shown Done); nothing new starts.
    asking_ = true;
    const int answer = Msg_YesNo("Stop current conversion?", msg_result_no);
    asking_ = false;
    if (answer == msg_result_yes && stop_request_ == stop_none) stop_request_ = stop_request;
    Signal();
  } else if (adding_) {
    stop_request_ = stop_request;
    Signal();
  }
}

bool batch_driver::CloseRequest() {
  if (!Busy()) return true;
  // Asked already: the window may go; the driver's end stops what still runs, quietly.
  if (stop_request_ == stop_and_exit) return true;
  asking_ = true;
  const int answer = Msg_YesNo("Abort current operation and exit?", msg_result_no);
  asking_ = false;
  if (answer == msg_result_yes) stop_request_ = stop_and_exit;
  Signal();
  return false;
}

void batch_driver::RequestExit() {
  exit_requested_ = true;
  if (!Busy()) return;
  stop_request_ = stop_and_exit;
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

void batch_driver::Convert() {
  if (Busy() || exit_requested_) return;
  try {
    stop_request_ = stop_none;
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

void batch_driver::StartBatch() {
  SetWindowMode(window_mode_converting);
  converted_count_ = 0;
  merging_ = merge_chosen_;
  paused_ = false;
  auto b = std::make_unique<batch>();
  std::shared_ptr<waker> w = waker_;
  b->pool = std::make_unique<job_pool>([w] { w->Signal(); });
  b->folder = OutputFolder();
  b->out_dir = WithSlash(Path_Safe(b->folder));
  b->limit = convert_jobs_;
  if (b->limit == 0) {
    // Audio encoders use one core each; video encoders use every core already.
    const profile_item* chosen = ProfileList_Get(profiles_, selected_profile_);
    b->limit = chosen && chosen->data.has_video ? 1 : Workflow_DefaultJobs(64);
  }
  if (merging_) b->limit = 1;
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

// The rows (or the one merge) a batch goes through.
// Inputs of unknown length make a merge of unknown length, which still runs.
static int Units(bool merging, int rows) {
  return merging ? 1 : rows;
}

void batch_driver::StartJob(int row) {
  batch& b = *batch_;
  file_item& item = row < 0 ? merge_item_ : files_.Item(row);
  if (row >= 0 && item.status != status_convert) {
    b.ended[static_cast<std::size_t>(row)] = 2;
    return;
  }
  const profile_item* chosen = ProfileList_Get(profiles_, selected_profile_);
  if (!chosen) throw std::runtime_error("No output profile is selected.");
  b.tried = row;
  auto job = std::make_unique<running_job>();
  job->row = row;
  job->item = &item;
  Profile_CopyData(job->work, *chosen);
  item.reason.clear();
  // Unique among the running jobs too: two inputs x.wav from two folders get x.mp3 and x_2.mp3
  // in list order, whichever ends first.
  job->planned = Output_UniqueName(
      OutputBasePath(item.input_path, std::string(job->work.data.preset.extension)), &b.planned);
  item.SetOutputPath(job->planned);
  if (row < 0)
    for (int k = 0; k < files_.Count(); ++k)
      if (files_.Item(k).status == status_merging) files_.Item(k).SetOutputPath(item.output_path);
  auto end_without_run = [&] {
    EndItem(item, b.errors);
    if (row >= 0) b.ended[static_cast<std::size_t>(row)] = 1;
  };
  if (const std::string why = Convert_RefusalReason(item, job->work); !why.empty()) {
    // Known before the encoder starts, which would only say that its output has no stream.
    item.status = status_error;
    item.reason = why;
    end_without_run();
    return;
  }
  if (NothingToConvert(item)) {
    end_without_run();
    return;
  }
  job->claim = ClaimTemp(item, b.folder, b.out_dir);
  job->temp = job->claim.path();
  if (job->temp.empty()) {
    end_without_run();
    return;
  }
  item.output_short_path = job->temp;
  running_temps_.push_back(job->temp);
  try {
    ffmpeg_handle h = job->holder.job;
    if (row < 0) {
      for (int k = 0; k < files_.Count(); ++k) Ffmpeg_AddInput(h, files_.Item(k).input_short_path);
    } else {
      Ffmpeg_AddInput(h, item.input_short_path);
    }
    FillJob(h, job->work, item);
    // The argument text is built here: the worker only runs the encoder.
    std::string args = Ffmpeg_BuildArgs(h, Ffmpeg_InstalledCaps());
    if (row >= 0) item.status = status_converting;
    job->id = b.pool->Start(h, std::move(args));
  } catch (const std::exception& e) {
    // A job that cannot start fails alone, with its reason; the others go on.
    FailBeforeRun(item, job->temp, e.what(), b.errors);
    done_length_ += item.SelectedLength();
    if (row >= 0) b.ended[static_cast<std::size_t>(row)] = 1;
    return;
  }
  b.planned.insert(job->planned);
  b.jobs.push_back(std::move(job));
  view_.FileStarted(row);
}

void batch_driver::FinishJob(running_job& job, const job_pool_state& st) {
  batch& b = *batch_;
  file_item& item = *job.item;
  std::erase(running_temps_, job.temp);
  if (st.error) {
    std::string why = "Unexpected error.";
    try {
      std::rethrow_exception(st.error);
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
    }
    FailBeforeRun(item, job.temp, why, b.errors);
    done_length_ += item.SelectedLength();
  } else {
    bool finalized = false;
    int move_error = 0;
    try {
      errno = 0;
      finalized = st.ok && FinalizeItem(item);
      move_error = errno;
    } catch (const std::exception& e) {
      // A final move that throws fails this file alone, and leaves no temporary file.
      FailBeforeRun(item, job.temp, e.what(), b.errors);
      done_length_ += item.SelectedLength();
      b.planned.erase(job.planned);
      if (job.row >= 0) b.ended[static_cast<std::size_t>(job.row)] = 1;
      return;
    }
    SetRunResult(job.holder.job, item, st.ok, finalized, move_error);
    // Whatever went wrong, no temporary file stays behind.
    if (item.status != status_done) Output_Remove(job.temp);
    EndItem(item, b.errors);
  }
  b.planned.erase(job.planned);
  if (job.row >= 0) b.ended[static_cast<std::size_t>(job.row)] = 1;
}

void batch_driver::AbortJobs(const std::string& why) {
  if (!batch_) return;
  batch& b = *batch_;
  b.pool->StopAll();
  for (auto& j : b.jobs) {
    const job_pool::state st = b.pool->Finish(j->id);
    file_item& item = *j->item;
    if (!st.error && st.ok) {
      // Ended well before the error: kept when it can be finished.
      try {
        FinishJob(*j, st);
        continue;
      } catch (...) {
      }
    }
    Output_Remove(j->temp);
    if (item.status != status_done) {
      item.status = status_error;
      item.reason = why;
      item.SetOutputPath("");
      item.output_size = 0;
      b.errors.push_back(item.input_path);
    }
  }
  b.jobs.clear();
  running_temps_.clear();
  current_item_ = nullptr;
  batch_.reset();
  merging_ = false;
  paused_ = false;
}

void batch_driver::ShowRunningLabels() {
  batch& b = *batch_;
  const running_job* first = nullptr;
  for (const auto& j : b.jobs)
    if (!first || j->row < first->row) first = j.get();
  const int running = static_cast<int>(b.jobs.size());
  const int row = first ? first->row : -2;
  if (row == b.shown_row && running == b.shown_running) return;
  b.shown_row = row;
  b.shown_running = running;
  if (!first) return;
  b.named = true;
  current_item_ = first->item;
  current_name_ = first->item->input_path;
  ShowFileLabels(first->row, first->work);
  if (first->row >= 0) view_.SelectRow(first->row);
  view_.RepaintList();
}

void batch_driver::ShowFileLabels(int row, const profile_item& profile) {
  const file_item& item = row < 0 ? merge_item_ : files_.Item(row);
  if (row < 0) {
    view_.SetProgressLabel(progress_label::input, IntText(files_.Count()) + " input files merged");
    view_.SetProgressLabel(progress_label::output, merge_item_.output_path);
  } else {
    view_.SetProgressLabel(progress_label::input, item.input_path);
    view_.SetProgressLabel(progress_label::output, item.output_path);
  }
  view_.SetProgressLabel(progress_label::profile, Profile_DisplayName(profile, false));
}

void batch_driver::ShowJobProgress() {
  batch& b = *batch_;
  double p = done_length_;
  bool invalid_length = false;
  bool repaint = false;
  for (auto& j : b.jobs) {
    const job_pool::state st = b.pool->Get(j->id);
    file_item& item = *j->item;
    const double t = st.position;
    // A file of unknown length (0) is told so from its first progress on.
    if (t > item.SelectedLength() + 1 || (item.file_duration_sec <= 0 && t > 0)) {
      // The file is longer than its probe said: the end follows the encoder.
      invalid_length = true;
      const bool at_end = item.file_duration_sec <= item.end_sec + 0.5;
      item.file_duration_sec = t + item.start_sec;
      if (at_end) item.SetEnd(item.file_duration_sec);
      RecomputeTotal();
      predictor_.SetTotal(total_length_);
    }
    const double length = item.SelectedLength();
    p += std::clamp(t, 0.0, length);
    if (t != j->position || st.size_kb != j->size_kb) {
      j->position = t;
      j->size_kb = st.size_kb;
      const std::int64_t previous = item.output_size;
      const std::int64_t estimate =
          t <= 0 ? 0 : static_cast<std::int64_t>(length * static_cast<double>(st.size_kb) / t);
      item.output_size = estimate * 1024;
      repaint =
          repaint || (b.jobs.size() > 1) ||
          (item.output_size > 0 && std::llabs(item.output_size - previous) >= previous / 1000);
    }
  }
  // Nothing of known length yet while files are still being probed: nothing is done yet.
  fraction_ = total_length_ > 0 ? std::min(p / total_length_, 1.0) : (adding_ ? 0 : 1);
  if (invalid_length) fraction_ = std::min(fraction_, 0.95 + random_() / 100.0);
  elapsed_ = predictor_.Elapsed();
  // The estimate learns from movement only: a moment without progress (or a pause) is no sample.
  if (p != b.last_position && !paused_) {
    b.remaining = predictor_.GetRemainingRounded(p);
    b.last_position = p;
  }
  if (repaint) view_.RepaintList();
  UpdateProgress(fraction_, elapsed_, b.remaining);
  if (paused_)
    view_.SetProgressLabel(progress_label::remaining, "Paused");
  else if (invalid_length)
    view_.SetProgressLabel(
        progress_label::remaining,
        "This file reported invalid length... please wait until conversion ends...");
}

void batch_driver::PumpBatch() {
  batch& b = *batch_;
  const int units = Units(merging_, files_.Count());
  if (!merging_ && static_cast<int>(b.ended.size()) < units)
    b.ended.resize(static_cast<std::size_t>(units), 0);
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
    if (!b.pool->Get(b.jobs[k]->id).ended) {
      ++k;
      continue;
    }
    std::unique_ptr<running_job> job = std::move(b.jobs[k]);
    b.jobs.erase(b.jobs.begin() + static_cast<std::ptrdiff_t>(k));
    FinishJob(*job, b.pool->Finish(job->id));
    changed = true;
  }
  if (!asking_) {
    if (stop_request_ != stop_none) {
      if (!b.jobs.empty() && !b.pool->Stopping()) b.pool->StopAll();
    } else {
      // Nothing new starts while paused.
      while (!paused_ && static_cast<int>(b.jobs.size()) < b.limit && b.next < units) {
        const int row = merging_ ? -1 : b.next;
        ++b.next;
        StartJob(row);
        changed = true;
      }
    }
  }
  // Results in list order: a row is told as soon as it and every row before it have ended.
  if (!merging_) {
    while (b.reported < b.next && b.ended[static_cast<std::size_t>(b.reported)] != 0) {
      if (b.ended[static_cast<std::size_t>(b.reported)] == 1) view_.FileEnded(b.reported);
      ++b.reported;
    }
  }
  // The progress was shown above; the labels follow the jobs that run now.
  if (!b.jobs.empty())
    ShowRunningLabels();
  else if (changed)
    view_.RepaintList();
  const bool all_started = b.next >= units && !adding_;
  if (!asking_ && b.jobs.empty() && (all_started || stop_request_ != stop_none)) EndBatch();
}

void batch_driver::EndBatch() {
  std::unique_ptr<batch> b = std::move(batch_);
  std::vector<std::string> errors = std::move(b->errors);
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
  b.reset();
  running_temps_.clear();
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
  bool powered_off = false;
  if (view_.ShutdownTicked() && batch_state_ == batch_finished) {
    if (Msg_OkCancel("Turning computer off in a few seconds. Press CANCEL if you don't want to "
                     "turn the computer off.",
                     msg_result_ok, 15) == msg_result_ok) {
      // When the computer cannot be turned off, the window and its results stay.
      if (view_.PowerOff()) {
        powered_off = true;
        view_.CloseWindow();
      } else {
        Msg_Error(
            "The computer could not be turned off. The conversion results are kept in the "
            "window.");
      }
    }
  }
  if (!powered_off && stop_request_ != stop_and_exit) ShowResults(errors);
  merging_ = false;
  if (stop_request_ == stop_and_exit) view_.CloseWindow();
}

// ---- the pump ----

void batch_driver::Pump() {
  // Modal dialogs shown from here run their own event loop, which may call again.
  if (in_pump_) return;
  in_pump_ = true;
  struct leave {
    bool& flag;
    ~leave() { flag = false; }
  } leave_pump{in_pump_};
  try {
    if (adding_) PumpAdding();
    if (batch_) PumpBatch();
  } catch (...) {
    // A window or a file operation that throws: every encoder ends, no temporary file stays
    // behind, and the error is reported.
    const bool converting = batch_ != nullptr;
    if (batch_) AbortJobs("Stopped by an unexpected error.");
    if (adding_) adding_.reset();
    merging_ = false;
    if (window_mode_ != window_mode_idle) SetWindowMode(window_mode_idle);
    std::string message;
    ReportError(true, converting ? "Convert" : "AddFiles", "", message, "");
  }
}
