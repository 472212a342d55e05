// The batch driver's work on several files at once: probing while files are added, and
// converting with more than one job. Workers run only the encoder; the list and the window are
// touched on the calling thread alone.
#include "workflow/batch_driver.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include "encoder/ffmpeg_job.h"
#include "foundation/graph_utils.h"
#include "foundation/kest_errors.h"
#include "foundation/os_utils.h"
#include "foundation/string_utils.h"
#include "profiles/output_profile_list.h"
#include "workflow/app_settings.h"
#include "workflow/batch_driver_internal.h"
#include "foundation/msg_dlg.h"
#include "workflow/output_files.h"

using namespace batch_detail;

// ---- adding files ----

namespace {

// Probes files on worker threads, several at once, in the order given. The calling thread
// takes the results in that order; workers never touch the list or the window.
class parallel_probe {
 public:
  parallel_probe(const std::vector<std::string>& paths, const std::vector<bool>& skip, int jobs)
      : paths_(paths), slots_(paths.size()) {
    for (std::size_t i = 0; i < paths.size(); ++i)
      if (!skip[i]) order_.push_back(i);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(jobs), order_.size());
    try {
      for (std::size_t k = 0; k < n; ++k) workers_.emplace_back([this] { Work(); });
    } catch (...) {
      Stop();
      throw;
    }
  }
  ~parallel_probe() { Stop(); }
  parallel_probe(const parallel_probe&) = delete;
  parallel_probe& operator=(const parallel_probe&) = delete;

  // Waits at most `ms` for the result of path i; true when it is there.
  bool WaitFor(std::size_t i, int ms) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return slots_[i].done; });
  }
  // The result of path i (after WaitFor said it is there).
  int Take(std::size_t i, std::unique_ptr<file_item>& item) {
    std::lock_guard lock(mutex_);
    item = std::move(slots_[i].item);
    return slots_[i].result;
  }
  // Ends every running probe at once and waits for the workers.
  void Stop() {
    stop_.store(true);
    for (auto& w : workers_)
      if (w.joinable()) w.join();
  }

 private:
  struct slot {
    bool done = false;
    int result = 1;
    std::unique_ptr<file_item> item;
  };

  void Work() {
    const ffmpeg_idle_handler idle = [this] { return !stop_.load(); };
    for (;;) {
      std::size_t i = 0;
      {
        std::lock_guard lock(mutex_);
        if (stop_.load() || next_ >= order_.size()) return;
        i = order_[next_++];
      }
      std::unique_ptr<file_item> item;
      int r = 1;
      try {
        r = FileItem_Probe(paths_[i], item, idle);
      } catch (...) {
        r = 1;
      }
      {
        std::lock_guard lock(mutex_);
        slots_[i].result = r;
        slots_[i].item = std::move(item);
        slots_[i].done = true;
      }
      ended_.notify_all();
    }
  }

  const std::vector<std::string>& paths_;
  std::vector<std::size_t> order_;  // the paths to probe, in the order given
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::vector<slot> slots_;  // guarded by mutex_
  std::size_t next_ = 0;     // guarded by mutex_
  std::atomic<bool> stop_{false};
};

constexpr int kPollMs = 20;  // longest time without processing the window's events, as the runner

}  // namespace

void batch_driver::AddInParallel(const std::vector<std::string>& given,
                                 std::vector<std::string>& errors) {
  std::vector<std::string> paths;
  std::vector<bool> skip;
  paths.reserve(given.size());
  for (const auto& g : given) {
    paths.push_back(Path_Absolute(Shortcut_Resolve(g)));
    skip.push_back(File_IsExcludedExtension(paths.back()));
  }
  parallel_probe probes(paths, skip, probe_jobs_);
  // The list grows in the order given; the row being opened names the next file in that order
  // that is not added yet, exactly as when probing one after another.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!AnnounceOpening(paths[i])) break;
    if (skip[i]) continue;
    while (!probes.WaitFor(i, kPollMs)) {
      view_.ProcessEvents();
      if (stop_request_ != stop_none) break;
    }
    // A probe cut short by the Stop says nothing about the file.
    if (stop_request_ != stop_none) break;
    std::unique_ptr<file_item> item;
    const int r = probes.Take(i, item);
    AddResult(r, paths[i], std::move(item), errors);
  }
  probes.Stop();
}

// ---- converting ----

namespace {

// One file converting on its own worker thread. The worker runs only the encoder; the fields
// below `thread` are shared with it and guarded by the pool's mutex.
struct parallel_job {
  int row = 0;
  file_item* item = nullptr;
  std::string planned;  // the output name it holds among the running jobs
  std::string temp;
  temp_claim claim;  // locked while the job lives: the temporary file has a living owner
  job_holder holder;
  profile_item work;
  std::thread thread;
  double position = 0;  // seconds the encoder has written
  std::int64_t size_kb = 0;
  bool ended = false;
  bool ok = false;
  std::exception_ptr error;
};

// The running jobs. Whatever way the batch ends, every encoder is stopped and every worker
// joined before the pool goes.
struct job_pool {
  std::mutex mutex;
  std::condition_variable ended;
  std::atomic<bool> stop{false};
  std::vector<std::unique_ptr<parallel_job>> jobs;

  job_pool() = default;
  job_pool(const job_pool&) = delete;
  job_pool& operator=(const job_pool&) = delete;
  ~job_pool() {
    stop.store(true);
    for (auto& j : jobs)
      if (j->thread.joinable()) j->thread.join();
  }

  void Start(parallel_job& job) {
    Ffmpeg_SetProgressCallback(job.holder.job, [this, &job](double t, std::int64_t kb) {
      {
        std::lock_guard lock(mutex);
        job.position = t;
        job.size_kb = kb;
      }
      return !stop.load();
    });
    // The argument text is built here: the worker only runs the encoder.
    std::string args = Ffmpeg_BuildArgs(job.holder.job, Ffmpeg_InstalledCaps());
    job.thread = std::thread([this, &job, args = std::move(args)] {
      // The worker's own idle handler: a Stop reaches a silent encoder too.
      idle_handler_scope idle([this] { return !stop.load(); });
      bool ok = false;
      std::exception_ptr error;
      try {
        ok = Ffmpeg_RunArgs(job.holder.job, args);
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        job.ok = ok;
        job.error = error;
        job.ended = true;
      }
      ended.notify_all();
    });
  }
};

}  // namespace

void batch_driver::RunJobsParallel(std::vector<std::string>& errors) {
  const std::string folder = OutputFolder();
  const std::string out_dir = WithSlash(Path_Safe(folder));
  StartProgress();

  job_pool pool;
  std::set<std::string> planned;  // output names held by running jobs
  const int n = files_.Count();
  enum : char { not_ended, ended_row, skipped_row };
  std::vector<char> ended(static_cast<std::size_t>(n), not_ended);
  int next = 0;
  int reported = 0;
  std::exception_ptr escaped;
  double last_position = -1;
  double remaining = 0;
  int shown_running = -1;

  // Results in input order: a row is told as soon as it and every row before it have ended.
  auto report = [&] {
    while (reported < next && ended[static_cast<std::size_t>(reported)] != not_ended) {
      if (ended[static_cast<std::size_t>(reported)] == ended_row) view_.FileEnded(reported);
      ++reported;
    }
  };
  auto end_row = [&](file_item& item, int row) {
    EndItem(item, errors);
    ended[static_cast<std::size_t>(row)] = ended_row;
  };
  auto start_next = [&] {
    const int i = next++;
    file_item& item = files_.Item(i);
    if (item.status != status_convert) {
      ended[static_cast<std::size_t>(i)] = skipped_row;
      return;
    }
    const profile_item* chosen = ProfileList_Get(profiles_, selected_profile_);
    if (!chosen) throw std::runtime_error("No output profile is selected.");
    auto job = std::make_unique<parallel_job>();
    job->row = i;
    job->item = &item;
    Profile_CopyData(job->work, *chosen);
    item.reason.clear();
    // Unique among the running jobs too: two inputs x.wav from two folders get x.mp3 and
    // x_2.mp3 in input order, whichever ends first.
    job->planned = Output_UniqueName(
        OutputBasePath(item.input_path, std::string(job->work.data.preset.extension)), &planned);
    item.SetOutputPath(job->planned);
    if (NothingToConvert(item)) {
      end_row(item, i);
      return;
    }
    job->claim = ClaimTemp(item, folder, out_dir);
    job->temp = job->claim.path();
    if (job->temp.empty()) {
      end_row(item, i);
      return;
    }
    item.output_short_path = job->temp;
    running_temps_.push_back(job->temp);
    try {
      Ffmpeg_ClearInputs(job->holder.job);
      Ffmpeg_AddInput(job->holder.job, item.input_short_path);
      FillJob(job->holder.job, job->work, item);
      item.status = status_converting;
      planned.insert(job->planned);
      pool.jobs.push_back(std::move(job));
      pool.Start(*pool.jobs.back());
    } catch (const std::exception& e) {
      if (!pool.jobs.empty() && pool.jobs.back()->item == &item &&
          !pool.jobs.back()->thread.joinable()) {
        planned.erase(pool.jobs.back()->planned);
        pool.jobs.pop_back();
      }
      FailBeforeRun(item, item.output_short_path, e.what(), errors);
      done_length_ += item.SelectedLength();
      ended[static_cast<std::size_t>(i)] = ended_row;
      if (!escaped) escaped = std::current_exception();
      return;
    }
    shown_running = -1;
    view_.SelectRow(i);
    view_.RepaintList();
  };
  auto finish = [&](parallel_job& job) {
    job.thread.join();
    file_item& item = *job.item;
    std::erase(running_temps_, job.temp);
    if (job.error) {
      try {
        std::rethrow_exception(job.error);
      } catch (const std::exception& e) {
        FailBeforeRun(item, job.temp, e.what(), errors);
      } catch (...) {
        FailBeforeRun(item, job.temp, "Unexpected error.", errors);
      }
      done_length_ += item.SelectedLength();
      ended[static_cast<std::size_t>(job.row)] = ended_row;
      if (!escaped) escaped = job.error;
    } else {
      errno = 0;
      const bool finalized = job.ok && FinalizeItem(item);
      const int move_error = errno;
      SetRunResult(job.holder.job, item, job.ok, finalized, move_error);
      // Whatever went wrong, no temporary file stays behind.
      if (item.status != status_done) Output_Remove(job.temp);
      end_row(item, job.row);
    }
    planned.erase(job.planned);
  };
  auto show_progress = [&] {
    const int running = static_cast<int>(pool.jobs.size());
    double p = done_length_;
    {
      std::lock_guard lock(pool.mutex);
      for (const auto& j : pool.jobs) {
        file_item& item = *j->item;
        const double length = item.SelectedLength();
        p += std::clamp(j->position, 0.0, length);
        if (j->position > 0)
          item.output_size =
              static_cast<std::int64_t>(length * static_cast<double>(j->size_kb) / j->position) *
              1024;
      }
    }
    fraction_ = total_length_ > 0 ? std::min(p / total_length_, 1.0) : 1;
    elapsed_ = predictor_.Elapsed();
    // The estimate learns from movement only: a tick without progress is no sample.
    if (p != last_position) {
      remaining = predictor_.GetRemainingRounded(p);
      last_position = p;
    }
    if (running != shown_running && running > 0) {
      shown_running = running;
      if (running == 1) {
        const file_item& only = *pool.jobs.front()->item;
        view_.SetProgressLabel(progress_label::input, only.input_path);
        view_.SetProgressLabel(progress_label::output, only.output_path);
      } else {
        view_.SetProgressLabel(progress_label::input, IntText(running) + " files running");
        view_.SetProgressLabel(progress_label::output, folder);
      }
      view_.SetProgressLabel(progress_label::profile,
                             Profile_DisplayName(pool.jobs.front()->work, false));
    }
    UpdateProgress(fraction_, elapsed_, remaining);
    view_.ProcessEvents();
    if (stop_request_ != stop_none) pool.stop.store(true);
  };

  try {
    for (;;) {
      while (!escaped && stop_request_ == stop_none && next < n &&
             static_cast<int>(pool.jobs.size()) < convert_jobs_)
        start_next();
      report();
      if (pool.jobs.empty()) break;
      {
        std::unique_lock lock(pool.mutex);
        pool.ended.wait_for(lock, std::chrono::milliseconds(kPollMs), [&] {
          return std::any_of(pool.jobs.begin(), pool.jobs.end(),
                             [](const auto& j) { return j->ended; });
        });
      }
      show_progress();
      for (std::size_t k = 0; k < pool.jobs.size();) {
        bool done = false;
        {
          std::lock_guard lock(pool.mutex);
          done = pool.jobs[k]->ended;
        }
        if (!done) {
          ++k;
          continue;
        }
        finish(*pool.jobs[k]);
        pool.jobs.erase(pool.jobs.begin() + static_cast<std::ptrdiff_t>(k));
        shown_running = -1;  // the labels name the jobs that run now
      }
    }
  } catch (...) {
    // A window or a file operation that throws: every encoder ends, and no temporary file
    // stays behind.
    if (!escaped) escaped = std::current_exception();
    pool.stop.store(true);
    for (auto& j : pool.jobs) {
      file_item& item = *j->item;
      const bool was_running = j->thread.joinable();
      if (was_running) j->thread.join();
      if (item.status == status_done) continue;  // ended and moved before the error
      Output_Remove(j->temp);
      if (was_running || item.status == status_converting) {
        item.status = status_error;
        item.reason = "Stopped by an unexpected error.";
        item.SetOutputPath("");
        item.output_size = 0;
        errors.push_back(item.input_path);
      }
    }
    pool.jobs.clear();
    running_temps_.clear();
    throw;
  }
  report();
  running_temps_.clear();
  if (escaped) std::rethrow_exception(escaped);
}
