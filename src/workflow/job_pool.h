#pragma once
// The running encoders of a batch: each job runs on its own worker thread, which does nothing
// but run the encoder; everything else (the list, names, statuses, the window) stays with the
// thread that owns the pool. Workers report through shared state read with Get and wake the
// owner through the callback given at construction (called on the worker's thread).
#include <signal.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "encoder/ffmpeg_job.h"

// While it lives, the calling thread takes none of the stop signals (Ctrl+C, SIGTERM, SIGHUP,
// Ctrl+Z): a thread started meanwhile inherits that, so the signals reach the owner's thread.
class stop_signals_blocked {
 public:
  stop_signals_blocked();
  ~stop_signals_blocked();
  stop_signals_blocked(const stop_signals_blocked&) = delete;
  stop_signals_blocked& operator=(const stop_signals_blocked&) = delete;

 private:
  sigset_t old_;
};

// What the owner reads of one job.
struct job_pool_state {
  double position = 0;       // seconds the encoder has written
  std::int64_t size_kb = 0;  // output size so far
  bool ended = false;        // the run has returned (Finish may be called)
  bool ok = false;           // the encoder succeeded (see Ffmpeg_RunArgs)
  std::exception_ptr error;  // the run threw (the encoder could not be started, ...)
};

class job_pool {
 public:
  // `wake` is called on a worker thread whenever a job makes progress or ends; it must be cheap
  // and thread-safe (the window posts an event; the batch's own wait loop has a waker).
  explicit job_pool(std::function<void()> wake = {});
  // Ends every encoder still running and joins every worker.
  ~job_pool();
  job_pool(const job_pool&) = delete;
  job_pool& operator=(const job_pool&) = delete;

  using state = job_pool_state;

  // Runs `args` for `job` on a new worker thread and returns its id. The job handle must live
  // until Finish. The worker blocks the stop signals, so that they reach the owner's thread.
  int Start(ffmpeg_handle job, std::string args);
  state Get(int id) const;
  // Joins the job's worker (ask StopAll first when it may still run) and forgets the job;
  // returns its final state.
  state Finish(int id);
  // Jobs started and not finished.
  int Count() const;
  // Asks every running encoder to end now (a paused one is continued first, so nothing hangs).
  // Jobs ended so still have to be finished.
  void StopAll();
  bool Stopping() const;
  // Suspends (SIGSTOP to its process group) or continues (SIGCONT) every running encoder, and
  // every encoder started while paused.
  void SetPaused(bool paused);
  bool Paused() const;

 private:
  struct job;
  void Wake();

  std::function<void()> wake_;
  mutable std::mutex mutex_;
  bool paused_ = false;  // guarded by mutex_
  bool stop_ = false;    // guarded by mutex_
  int next_id_ = 1;
  std::map<int, std::unique_ptr<job>> jobs_;  // owner thread only (the map), fields under mutex_
};
