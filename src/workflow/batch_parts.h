#pragma once
// The batch driver's inner state, shared by its units (adding, planning, running): what an
// adding under way holds, and what a running batch holds.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "workflow/batch_driver.h"
#include "workflow/conversion_job.h"
#include "workflow/job_pool.h"

class parallel_probe;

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

// How a row of a batch ended, for telling the view in list order.
enum class row_end : char { running, ended, skipped };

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
  int Pending() const;

  adding();
  ~adding();
};

// One encoder start that converts several short files: their jobs are among the batch's
// running jobs; this is the encoder's own job, built from theirs.
struct group_run {
  group_run();
  ~group_run();
  group_run(const group_run&) = delete;
  group_run& operator=(const group_run&) = delete;
  ffmpeg_handle handle = nullptr;
  std::vector<conversion_job*> parts;  // in list order
};

struct batch_driver::batch {
  std::set<std::string> held;  // output names held by running jobs (outlives them)
  std::vector<std::unique_ptr<conversion_job>> jobs;  // running, in the order started
  std::map<int, std::unique_ptr<group_run>> groups;   // by pool job
  // Declared after the jobs and groups, so that it ends every encoder before their handles go.
  std::unique_ptr<job_pool> pool;
  std::deque<int> retry;  // rows a group did not convert whole, to convert one per start
  output_place place;
  int limit = 1;               // jobs at once
  int next = 0;                // the next row (or the merge, 0) to start
  int reported = 0;            // rows told FileEnded, in list order
  bool named = false;          // the panel has named a running file
  int tried = -2;              // the last row (-1: the merge) whose conversion was tried
  std::vector<row_end> ended;  // per row
  bool failed = false;         // a file failed
  double last_position = -1;
  double remaining = 0;
  int shown_row = -2;  // the row the progress panel names (-1: the merge)
  int shown_running = -1;
  bool total_while_adding = true;  // the total was last made while files were still coming
};
