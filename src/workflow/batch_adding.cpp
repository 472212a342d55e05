// Adding files to the list: folders are walked on a thread of their own, then the files are
// probed on worker threads, several at once, and Pump takes the results in the order given.
// Workers touch neither the list nor the window.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "encoder/ffmpeg_job.h"
#include "foundation/os_utils.h"
#include "foundation/platform/process.h"
#include "foundation/string_utils.h"
#include "workflow/batch_driver.h"
#include "workflow/batch_parts.h"
#include "workflow/input_folders.h"
#include "workflow/job_pool.h"

// Probes files on worker threads, several at once, in the order given. The owner takes the
// results in that order; workers never touch the list or the window.
class parallel_probe {
 public:
  parallel_probe(std::vector<std::string> paths, const std::vector<bool>& skip, int jobs, int nice,
                 bool first_alone, std::function<void()> wake)
      : paths_(std::move(paths)), slots_(paths_.size()), nice_(nice), wake_(std::move(wake)) {
    for (std::size_t i = 0; i < paths_.size(); ++i)
      if (!skip[i]) order_.push_back(i);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(jobs), order_.size());
    chunks_ = Probe_Chunks(order_.size(), static_cast<int>(n), first_alone);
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
      // The next chunk of paths in order, as Probe_Chunks planned it.
      std::vector<std::size_t> chunk;
      {
        std::lock_guard lock(mutex_);
        if (stop_.load() || next_ >= order_.size()) return;
        const std::size_t size = std::min(chunks_[next_chunk_++], order_.size() - next_);
        for (std::size_t k = 0; k < size; ++k) chunk.push_back(order_[next_++]);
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

  const std::vector<std::string> paths_;
  std::vector<std::size_t> order_;  // the paths to probe, in the order given
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::vector<slot> slots_;          // guarded by mutex_
  std::size_t next_ = 0;             // guarded by mutex_
  std::vector<std::size_t> chunks_;  // the sizes of the starts, in order; set before the workers
  std::size_t next_chunk_ = 0;       // guarded by mutex_
  std::atomic<bool> stop_{false};
  const int nice_;
  std::function<void()> wake_;
};

std::vector<std::size_t> Probe_Chunks(std::size_t paths, int workers, bool first_alone) {
  constexpr std::size_t kMaxChunk = 32;
  const std::size_t n = static_cast<std::size_t>(std::max(1, workers));
  std::vector<std::size_t> chunks;
  std::size_t left = paths;
  if (first_alone && left > 0) {
    chunks.push_back(1);
    --left;
  }
  const std::size_t share = (left + n - 1) / n;
  for (std::size_t grown = chunks.empty() ? 1 : 2; left > 0;) {
    const std::size_t size = std::min(share <= kMaxChunk ? share : grown, left);
    chunks.push_back(size);
    left -= size;
    grown = std::min(grown * 2, kMaxChunk);
  }
  return chunks;
}

batch_driver::adding::adding() = default;

batch_driver::adding::~adding() {
  stop_walk = true;
  if (walker.joinable()) walker.join();
}

int batch_driver::adding::Pending() const {
  int n = 0;
  for (std::size_t i = next; i < paths.size(); ++i) n += skip[i] ? 0 : 1;
  return n;
}

void batch_driver::AddFiles(const std::vector<std::string>& files_and_folders) {
  if (Busy() || exit_requested_ || files_and_folders.empty()) return;
  stop_ = stop_none;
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
                                              probe_first_alone_, [w] { w->Signal(); });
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
    if (Stopping()) a.stop_walk = true;
    if (!a.walked) return;
    a.walker.join();
    if (!Stopping()) TakePaths(a.given);
    if (!a.probes) {
      EndAdding();
      return;
    }
  }
  const int rows_before = files_.Count();
  while (a.next < a.paths.size() && !Stopping()) {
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
  if (a.next < a.paths.size() && !Stopping()) {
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
  if (!errors.empty() && stop_ != stop_and_exit) {
    unopened_news_.insert(unopened_news_.end(), errors.begin(), errors.end());
    view_.NewsPublished();
  }
  if (stop_ == stop_and_exit && !batch_) view_.CloseWindow();
}

int batch_driver::PendingAdds() const {
  return adding_ ? adding_->Pending() : 0;
}
