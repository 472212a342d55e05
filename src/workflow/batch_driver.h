#pragma once
// The batch conversion driver: adds files to the list, runs the Convert command (one encoder
// job per file, or one merging all files), follows progress, honours Stop and the close
// request, and reports the result. It works on a file list, a merge item, the profile list and
// the settings, and talks to the user only through a batch_view and the message operations.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "encoder/ffmpeg_job.h"
#include "workflow/batch_view.h"
#include "workflow/input_file_list.h"
#include "workflow/kest_time_predictor.h"
#include "workflow/output_files.h"

class app_settings;
class profile_list;
class profile_item;

inline constexpr int stop_none = 0;
inline constexpr int stop_request = 1;
inline constexpr int stop_and_exit = 2;

inline constexpr int batch_initialising = 0;
inline constexpr int batch_running = 1;
inline constexpr int batch_interrupted = 2;
inline constexpr int batch_finished = 4;

inline constexpr std::string_view temp_output_name = "_flmk_output.tmp";

// `path` joined to the working folder when it is relative ("./" in front dropped). The encoder
// reads a relative name that looks like one of its protocols as that protocol.
std::string Path_Absolute(const std::string& path);

// The number of online cores, at least 1 and at most `most`.
int Workflow_DefaultJobs(int most);

// One conversion as Convert would run it, for showing without running.
struct planned_job {
  std::string input;    // input path (the first one for a merge)
  std::string output;   // the output path
  std::string args;     // the exact argument text the encoder gets
  std::string refused;  // why the conversion would refuse this file (then no output, no args)
};

class job_pool;
struct job_pool_state;

// An input that AddFiles did not add, and why.
struct refused_input {
  std::size_t index = 0;  // its position among the paths given
  std::string path;       // as probed: shortcut followed, absolute
  std::string reason;     // "not a media file" for an excluded extension; else FileItem_Probe's
};

// The balloon after a batch: done, or stopped with how many files it converted.
std::string Batch_BalloonText(bool stopped, int converted);

class batch_driver {
 public:
  batch_driver(profile_list& profiles, app_settings& settings, batch_view& view);
  ~batch_driver();
  batch_driver(const batch_driver&) = delete;
  batch_driver& operator=(const batch_driver&) = delete;

  file_list& Files() { return files_; }
  file_item& MergeItem() { return merge_item_; }
  time_predictor& Predictor() { return predictor_; }

  // Starts adding the paths (shortcuts followed, excluded extensions skipped) and returns at
  // once: folders among them are walked on a thread of their own first (a Stop ends the walk),
  // then up to ProbeJobs files are probed at once on worker threads, and Pump puts them into
  // the list in the order given, then lists the failures. Nothing when adding or converting.
  void AddFiles(const std::vector<std::string>& paths);
  // How folders become files (Paths_ExpandFolders unless set): a stand-in lets tests hold a
  // walk.
  using folder_walk = std::function<std::vector<std::string>(
      const std::vector<std::string>& paths, const std::function<bool()>& keep_going,
      std::vector<std::string>* problems)>;
  void SetFolderWalk(folder_walk walk) { folder_walk_ = std::move(walk); }
  // The inputs of the last AddFiles that were not added, in the order given (the paths a Stop
  // left unprobed are not among them). Excluded extensions are, although the message leaves
  // them out.
  const std::vector<refused_input>& Refused() const { return refused_; }
  // The paths of the last AddFiles that a Stop left unopened (neither added nor refused), in
  // the order given.
  const std::vector<std::string>& Unopened() const { return unopened_; }
  // How many files are probed at once; default: the online cores, at most 8.
  int ProbeJobs() const { return probe_jobs_; }
  void SetProbeJobs(int n) { probe_jobs_ = std::max(1, n); }
  // How far the probes (their threads and encoders) yield the processor to the window's
  // thread, in nice steps: a window stays answering while a large folder is added on a busy
  // machine. 0 for a program that waits for the probes anyway (flenmark-cli).
  void SetProbeNice(int steps) { probe_nice_ = steps; }
  // The Convert command: the output settings dialog (modal), then the batch starts and this
  // returns at once; Pump runs it and, at its end, shows the results.
  void Convert();
  // Like Convert without the dialog's questions, for flenmark-cli: converts every file with
  // status Convert, and the files still being added as they arrive (after `added` has adjusted
  // each). False when nothing can start (no file and nothing being added, no folder).
  bool ConvertAsAdded(std::function<void(file_item&)> added);

  // Does what is due: takes probe results in order, finishes ended jobs, starts the next ones,
  // shows the progress, and runs what follows a batch. Called on the owner's thread whenever
  // the view is woken, and by RunUntilIdle. Never re-entered.
  void Pump();
  // Adding or converting is under way.
  bool Busy() const;
  // Waits at most `ms` for a worker's news (a probe, progress, an end).
  void WaitForEvent(int ms);
  // Pumps until nothing is under way, calling `tick` between waits: for flenmark-cli and the
  // tests, which have no event loop of their own.
  void RunUntilIdle(const std::function<void()>& tick = {});

  // The window becomes idle (start-up).
  void SetIdle() { SetWindowMode(window_mode_idle); }
  // The Stop command: asks while converting; ends adding at once.
  void RequestStop();
  // The main window's close request: true when the window may close now.
  bool CloseRequest();
  // Suspends or continues every running encoder (the Pause command); the times stand still.
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  // A close that asks nothing (SIGTERM, logout): a running batch or add is stopped, its
  // temporary files removed, and the next CloseRequest says yes. From then on nothing new
  // starts: no batch (not even from a question that was open), no adding.
  void RequestExit();
  bool ExitRequested() const { return exit_requested_; }

  void RecomputeMergeItem();
  bool EnsureOutputFolder();
  bool ShowOutputDialog();
  void PrepareForBatch();
  std::string MakeOutputName(const std::string& input_path, const std::string& extension) const;

  int CountWithStatus(std::uint32_t mask) const;
  void SetAllStatus(int status);
  bool AnyConverted() const;

  // The jobs Convert would run for the files with status Convert, without running them.
  std::vector<planned_job> PlanJobs();

  // Batch state, read by the window.
  int WindowMode() const { return window_mode_; }
  int StopRequest() const { return stop_request_; }
  void SetStopRequest(int request) { stop_request_ = request; }
  int SelectedProfile() const { return selected_profile_; }
  void SetSelectedProfile(int index) { selected_profile_ = index; }
  bool MergeChosen() const { return merge_chosen_; }
  void SetMergeChosen(bool on) { merge_chosen_ = on; }
  bool MergePossible() const { return merge_possible_; }
  int ConvertedCount() const { return converted_count_; }
  double TotalLength() const { return total_length_; }
  double DoneLength() const { return done_length_; }
  // The first running file in list order (the merge item while merging); null while none runs.
  const file_item* CurrentItem() const { return current_item_; }
  const std::string& CurrentName() const { return current_name_; }
  // The temporary file of the first running job; empty while none runs.
  const std::string& RunningTemp() const {
    static const std::string none;
    return running_temps_.empty() ? none : running_temps_.front();
  }
  // Every temporary file claimed now, one per running job, in the order claimed.
  const std::vector<std::string>& RunningTemps() const { return running_temps_; }
  // How many files are converted at once (1: one after another; 0: automatic, as many as there
  // are cores for a format without video, else 1). A merge is always one job.
  int ConvertJobs() const { return convert_jobs_; }
  void SetConvertJobs(int n) { convert_jobs_ = std::max(0, n); }
  // How many jobs run now; how many the running batch runs at most.
  int RunningJobs() const;
  int JobsAtOnce() const;
  // A running row's share done (0..1), or -1 when the row is not running.
  double RowProgress(int row) const;
  double Fraction() const { return fraction_; }
  double Elapsed() const { return elapsed_; }
  int BatchState() const { return batch_state_; }
  const std::string& FinalText() const { return final_text_; }
  bool Reconvert() const { return reconvert_; }
  const std::string& Title() const { return title_; }

  // Source of the 0..2 that keeps the bar of a file with an invalid length short of the end.
  void SetRandomSource(std::function<int()> source) { random_ = std::move(source); }

 private:
  struct adding;
  struct running_job;
  struct batch;

  void SetWindowMode(int mode);
  void Signal();
  // Adding the given paths (the folders walked already): the probes start.
  void TakePaths(const std::vector<std::string>& given);
  void PumpAdding();
  void EndAdding();
  void PumpBatch();
  void EndBatch();
  // Starts the batch on the files with status Convert (the dialog's part is done).
  void StartBatch();
  // Starts the job of one row (or of the merge); false when it ended without running.
  void StartJob(int row);
  void FinishJob(running_job& job, const job_pool_state& st);
  void AbortJobs(const std::string& why);
  void ShowJobProgress();
  void ShowRunningLabels();
  // The input, output and profile labels for a row (-1: the merge).
  void ShowFileLabels(int row, const profile_item& profile);
  void AddResult(int result, std::size_t index, const std::string& path,
                 std::unique_ptr<file_item> item, const std::string& reason,
                 std::vector<std::string>& errors);
  std::string OutputBasePath(const std::string& input_path, const std::string& extension) const;
  // The output folder as an absolute path with a trailing "/".
  std::string OutputFolder() const;
  void StartProgress();
  void UpdateProgress(double fraction, double elapsed, double remaining);
  void FinishProgress();
  void ShowResults(std::vector<std::string>& errors);
  bool FinalizeItem(file_item& item);
  void SetRunResult(ffmpeg_handle job, file_item& item, bool ok, bool finalized, int move_error);
  // False, or true with the item failed because its range is empty.
  bool NothingToConvert(file_item& item);
  // The claimed temporary file, or empty with the item failed.
  temp_claim ClaimTemp(file_item& item, const std::string& folder, const std::string& out_dir);
  // Output size or no output, the error list, the done length; after the item's run.
  void EndItem(file_item& item, std::vector<std::string>& errors);
  void FailBeforeRun(file_item& item, const std::string& temp, const std::string& why,
                     std::vector<std::string>& errors);
  void FillJob(ffmpeg_handle job, profile_item& work, file_item& item);
  void RecomputeTotal();
  // The files being added that are still to be probed.
  int PendingAdds() const;

  profile_list& profiles_;
  app_settings& settings_;
  batch_view& view_;

  file_list files_;
  file_item merge_item_;
  time_predictor predictor_;

  std::unique_ptr<adding> adding_;
  std::unique_ptr<batch> batch_;
  bool in_pump_ = false;
  bool asking_ = false;  // a question about stopping is open: nothing starts or ends the batch
  bool paused_ = false;
  bool exit_requested_ = false;

  // Woken by the workers.
  struct waker;
  static std::shared_ptr<waker> MakeWaker(batch_view& view);
  std::shared_ptr<waker> waker_;

  int probe_jobs_ = Workflow_DefaultJobs(8);
  int probe_nice_ = 10;
  folder_walk folder_walk_;
  int window_mode_ = window_mode_idle;
  int stop_request_ = stop_none;
  int selected_profile_ = 0;
  bool merge_chosen_ = false;
  bool merge_possible_ = false;
  bool merging_ = false;  // the running batch merges
  int file_count_ = 0;
  int converted_count_ = 0;
  double total_length_ = 0;
  double done_length_ = 0;
  file_item* current_item_ = nullptr;
  std::string current_name_;
  std::vector<std::string> running_temps_;
  std::vector<std::string> unopened_;
  std::vector<refused_input> refused_;
  int convert_jobs_ = 1;
  double fraction_ = 0;
  double elapsed_ = 0;
  int batch_state_ = batch_finished;
  std::string final_text_;
  bool reconvert_ = true;
  std::string title_ = "Flenmark";
  std::function<int()> random_;
};
