/*
 * Runs each encoder job on its own thread, while the owner thread keeps the job map. Start
 * registers a job and installs the progress, idle and started callbacks. These read or write the
 * job's shared state and the pool's stop_ and paused_ flags under mutex_. Finish joins the worker
 * and erases the entry. StopAll and SetPaused change the flags under the same mutex and signal the
 * process group of every encoder already started. Callbacks on the worker threads pick up the
 * change from the flags. The destructor calls StopAll before joining the remaining workers.
 */
#include "workflow/job_pool.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "encoder/ffmpeg_tools.h"

struct job_pool::job {
  // Not owned: the caller keeps the handle alive until Finish.
  ffmpeg_handle handle = nullptr;
  std::thread thread;
  state shared;  // guarded by the pool's mutex
  int pid = 0;   // the running encoder's process group, 0 while none; guarded by the mutex
};

stop_signals_blocked::stop_signals_blocked() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT}) sigaddset(&set, sig);
  // The previous mask is saved in old_ and restored by the destructor.
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

stop_signals_blocked::~stop_signals_blocked() {
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

job_pool::job_pool(std::function<void()> wake) : wake_(std::move(wake)) {}

job_pool::~job_pool() {
  StopAll();
  for (auto& [id, j] : jobs_)
    if (j->thread.joinable()) j->thread.join();
}

void job_pool::Wake() {
  if (wake_) wake_();
}

int job_pool::Start(ffmpeg_handle handle, std::string args) {
  auto j = std::make_unique<job>();
  j->handle = handle;
  job* raw = j.get();
  // Runs on the worker thread. It stores the progress under the lock and calls Wake only after
  // releasing it, so wake_ never runs with mutex_ held. Its return value is !stop_, which is how
  // StopAll reaches a running encoder.
  Ffmpeg_SetProgressCallback(handle, [this, raw](double t, std::int64_t kb) {
    bool go_on = true;
    {
      std::lock_guard lock(mutex_);
      raw->shared.position = t;
      raw->shared.size_kb = kb;
      go_on = !stop_;
    }
    Wake();
    return go_on;
  });
  // Ids start at 1 and grow with each Start, so no id is reused within a pool.
  const int id = next_id_++;
  {
    std::lock_guard lock(mutex_);
    // The job is in the map before its thread exists, so Get, StopAll and SetPaused already see
    // it. raw stays valid until Finish erases the entry.
    jobs_.emplace(id, std::move(j));
  }
  try {
    // The thread inherits the blocked mask from its creation on, so no signal slips in before
    // it could block them itself.
    stop_signals_blocked blocked;
    raw->thread = std::thread([this, raw, args = std::move(args)] {
      // A Stop reaches a silent encoder too; a pause reaches an encoder started meanwhile.
      Ffmpeg_SetIdleHandler([this] {
        std::lock_guard lock(mutex_);
        return !stop_;
      });
      Ffmpeg_SetStartedHandler([this, raw](int pid) {
        std::lock_guard lock(mutex_);
        raw->pid = pid;
        // The negative pid signals the whole process group. An encoder that starts while the pool
        // is paused is stopped at once, unless a stop is already asked.
        if (pid > 0 && paused_ && !stop_) kill(-pid, SIGSTOP);
      });
      bool ok = false;
      std::exception_ptr error;
      try {
        ok = Ffmpeg_RunArgs(raw->handle, args);
      } catch (...) {
        error = std::current_exception();
      }
      Ffmpeg_SetStartedHandler(nullptr);
      Ffmpeg_SetIdleHandler(nullptr);
      {
        std::lock_guard lock(mutex_);
        raw->shared.ok = ok;
        raw->shared.error = error;
        // ended is set under the same lock as ok and error, so a reader that sees ended also sees
        // the result.
        raw->shared.ended = true;
      }
      Wake();
    });
  } catch (...) {
    std::lock_guard lock(mutex_);
    jobs_.erase(id);
    throw;
  }
  return id;
}

job_pool::state job_pool::Get(int id) const {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(id);
  return it == jobs_.end() ? state{} : it->second->shared;
}

job_pool::state job_pool::Finish(int id) {
  job* j = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(id);
    if (it == jobs_.end()) return {};
    j = it->second.get();
  }
  // The join happens without the lock, because the worker's callbacks take mutex_; holding it here
  // could deadlock.
  if (j->thread.joinable()) j->thread.join();
  std::lock_guard lock(mutex_);
  state st = j->shared;
  jobs_.erase(id);
  return st;
}

int job_pool::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(jobs_.size());
}

void job_pool::StopAll() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    // A stopped encoder would never read the end request: it is continued first.
    for (auto& [id, j] : jobs_)
      if (j->pid > 0 && paused_) kill(-j->pid, SIGCONT);
    paused_ = false;
  }
  Wake();
}

bool job_pool::Stopping() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

void job_pool::SetPaused(bool paused) {
  {
    std::lock_guard lock(mutex_);
    // Pausing after StopAll is refused, so an encoder asked to end is never frozen. An unchanged
    // flag sends no signals.
    if (stop_ || paused == paused_) return;
    paused_ = paused;
    for (auto& [id, j] : jobs_)
      if (j->pid > 0) kill(-j->pid, paused ? SIGSTOP : SIGCONT);
  }
  Wake();
}

bool job_pool::Paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}
