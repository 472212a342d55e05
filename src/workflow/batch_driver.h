#pragma once
// The batch conversion driver: adds files to the list, runs the Convert command (one
// conversion_job per file, or one merging all files), follows progress, honours Stop and the
// close request, and publishes what happened. It works on a file list, a merge item, the
// profile list and the settings, and talks to the user only through a batch_view; the
// questions of Convert and Stop are asked where the user gives the command, and the messages
// that follow background work are shown by ShowNews, outside the pump.
//
// Its parts: batch_adding.cpp (adding and probing), batch_plan.cpp (the steps of Convert,
// naming and planning), batch_run.cpp (running, following and finishing the jobs; stop, pause
// and close) and batch_news.cpp (what the owner shows after a batch or an adding).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "encoder/ffmpeg_job.h"
#include "workflow/batch_view.h"
#include "workflow/conversion_job.h"
#include "workflow/input_file_list.h"
#include "workflow/kest_time_predictor.h"
#include "workflow/output_files.h"

class app_settings;
class profile_list;
class profile_item;

// What the user asked of the work under way.
enum class stop_kind {
  none,
  asked,          // a question about stopping or closing is open: what runs goes on and one
                  // that ends is finished as usual, but nothing new starts and nothing ends
  stop,           // Stop: what runs ends, the window stays
  stop_and_exit,  // the window closes once what runs has ended
};
inline constexpr stop_kind stop_none = stop_kind::none;
inline constexpr stop_kind stop_request = stop_kind::stop;
inline constexpr stop_kind stop_and_exit = stop_kind::stop_and_exit;

// Where the last batch stands.
enum class batch_state { initialising, running, interrupted, finished };
inline constexpr batch_state batch_initialising = batch_state::initialising;
inline constexpr batch_state batch_running = batch_state::running;
inline constexpr batch_state batch_interrupted = batch_state::interrupted;
inline constexpr batch_state batch_finished = batch_state::finished;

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
  int group = 0;        // 1, 2, ...: one encoder start converts the files of that number (`args` is
                        // its whole text); 0: a start of its own
};

// Short files are converted several per encoder start: an encoder start costs about a tenth
// of a second of processor time, most of the work for a file of a few seconds. A file is short
// when its known length (the part to convert) is under this many seconds.
inline constexpr double group_max_seconds = 60;
inline constexpr int group_max_files = 32;
// Files per group for a batch of `files` and `encoders` at once: spread over two groups per
// encoder, so that the last group does not run alone, and at most group_max_files. Below 2: no
// group.
int Batch_GroupSize(int files, int encoders);

// The number of paths each probe start takes, in order, for `paths` paths probed by `workers`
// at once. Every start costs a few hundredths of a second of processor time (mostly the
// encoder's dynamic linking), so paths that fit one chunk per worker are shared out evenly (30
// on two workers: 15 and 15), and a longer list grows its chunks from one path (early rows)
// to 32 per start. With `first_alone` the first path goes alone, so that a window shows its
// first row at once (30: 1, 15 and 14).
std::vector<std::size_t> Probe_Chunks(std::size_t paths, int workers, bool first_alone);

// What a batch did, published at its end so that its results are shown outside the pump.
struct batch_summary {
  bool stopped = false;  // Stop ended it before every file was converted
  bool merged = false;
  int converted = 0;
  double elapsed = 0;         // seconds
  bool failed = false;        // a file (or the merge) failed
  std::string merge_failure;  // why the merge failed
  bool power_off = false;     // "Shut down computer when done" was ticked, and the batch ended
};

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

  // ---- adding ----

  // Starts adding the paths (shortcuts followed, excluded extensions skipped) and returns at
  // once: folders among them are walked on a thread of their own first (a Stop ends the walk),
  // then up to ProbeJobs files are probed at once on worker threads, and Pump puts them into
  // the list in the order given, then publishes the failures. Nothing when adding or
  // converting.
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
  void SetProbeJobs(int n) { probe_jobs_ = std::max(1, n); }
  // How far the probes (their threads and encoders) yield the processor to the window's
  // thread, in nice steps: a window stays answering while a large folder is added on a busy
  // machine. 0 for a program that waits for the probes anyway (flenmark-cli).
  void SetProbeNice(int steps) { probe_nice_ = steps; }
  // Whether the first path is probed alone, so that the first row comes at once (a window);
  // otherwise the paths are shared out in as few encoder starts as keep every probe busy
  // (flenmark-cli, which waits for the whole batch anyway).
  void SetProbeFirstAlone(bool alone) { probe_first_alone_ = alone; }

  // ---- converting ----

  // The Convert command: the output settings dialog (modal), then the batch starts and this
  // returns at once; Pump runs it.
  void Convert();
  // Like Convert without the dialog's questions, for flenmark-cli: converts every file with
  // status Convert, and the files still being added as they arrive (after `added` has adjusted
  // each). False when nothing can start (no file and nothing being added, no folder).
  bool ConvertAsAdded(std::function<void(file_item&)> added);
  // The steps of Convert before the batch: an output folder that exists (else the user is
  // asked for another), and the output settings dialog (true: "Start Conversion").
  bool EnsureOutputFolder();
  bool ShowOutputDialog();
  // The jobs Convert would run for the files with status Convert, without running them.
  std::vector<planned_job> PlanJobs();

  // Does what is due: takes probe results in order, finishes ended jobs, starts the next ones,
  // shows the progress, and publishes the end of a batch or an adding. Called on the owner's
  // thread whenever the view is woken. Opens no dialog.
  void Pump();
  // Shows what Pump published since: the files that could not be opened, a batch's results
  // (the power-off countdown first) or an unexpected error. The owner calls it outside Pump:
  // the window after the view's NewsPublished, flenmark-cli and the tests after each round.
  void ShowNews();
  // Adding or converting is under way.
  bool Busy() const;
  // Waits at most `ms` for a worker's news (a probe, progress, an end).
  void WaitForEvent(int ms);
  // Pumps and shows the news until nothing is under way, calling `tick` between waits: for
  // the tests, which have no event loop of their own.
  void RunUntilIdle(const std::function<void()>& tick = {});

  // ---- the user's commands ----

  // The Stop command: asks while converting; ends adding at once.
  void RequestStop();
  // Ctrl+C in flenmark-cli: Stop without asking (nothing when a stop is asked already).
  void StopQuietly();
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

  // ---- the batch's choices ----

  int SelectedProfile() const { return selected_profile_; }
  void SetSelectedProfile(int index) { selected_profile_ = index; }
  bool MergeChosen() const { return merge_chosen_; }
  void SetMergeChosen(bool on) { merge_chosen_ = on; }
  bool MergePossible() const { return merge_possible_; }
  // The merge item follows the list (its inputs' lengths and kinds; merging stays chosen only
  // while it is possible).
  void RecomputeMergeItem();
  // How many files are converted at once (1: one after another; 0: automatic, as many as there
  // are cores for a format without video, else 1). A merge is always one job.
  int ConvertJobs() const { return convert_jobs_; }
  void SetConvertJobs(int n) { convert_jobs_ = std::max(0, n); }
  // Short files of a format without video are converted several per encoder start (on by
  // default); off, every file has a start of its own.
  bool GroupShortFiles() const { return group_short_; }
  void SetGroupShortFiles(bool on) { group_short_ = on; }

  // ---- what the window shows ----

  window_mode WindowMode() const { return window_mode_; }
  stop_kind StopRequest() const { return stop_; }
  batch_state BatchState() const { return batch_state_; }
  int ConvertedCount() const { return converted_count_; }
  int CountWithStatus(std::uint32_t mask) const;
  bool AnyConverted() const;
  // The first running file in list order (the merge item while merging); null while none runs.
  const file_item* CurrentItem() const { return current_item_; }
  // The file the progress panel names, or the one being opened while adding.
  const std::string& CurrentName() const { return current_name_; }
  // Every temporary file claimed now, one per running job, in the order claimed.
  std::vector<std::string> RunningTemps() const;
  // The temporary file of the first running job; empty while none runs.
  std::string RunningTemp() const;
  // How many files convert now; how many encoders the running batch runs at most.
  int RunningJobs() const;
  int JobsAtOnce() const;
  // A running row's share done (0..1), or -1 when the row is not running.
  double RowProgress(int row) const;
  double Elapsed() const { return elapsed_; }
  const std::string& FinalText() const { return final_text_; }

  // Source of the 0..2 that keeps the bar of a file with an invalid length short of the end.
  void SetRandomSource(std::function<int()> source) { random_ = std::move(source); }

 private:
  struct adding;
  struct batch;
  struct waker;

  void SetWindowMode(window_mode mode);
  void Signal();
  // Stop or close was answered Yes (or asked for without a question).
  bool Stopping() const { return stop_ == stop_request || stop_ == stop_and_exit; }
  static std::shared_ptr<waker> MakeWaker(batch_view& view);

  // adding (batch_adding.cpp)
  // Adding the given paths (the folders walked already): the probes start.
  void TakePaths(const std::vector<std::string>& given);
  void PumpAdding();
  void EndAdding();
  void AddResult(int result, std::size_t index, const std::string& path,
                 std::unique_ptr<file_item> item, const std::string& reason,
                 std::vector<std::string>& errors);
  // The files being added that are still to be probed.
  int PendingAdds() const;

  // planning and naming (batch_plan.cpp)
  void PrepareForBatch();
  void SetAllStatus(item_status status);
  std::string OutputBasePath(const std::string& input_path, const std::string& extension) const;
  // The output folder as an absolute path with a trailing "/".
  std::string OutputFolder() const;
  // The whole batch's length: the files it converts, and those still being probed.
  void RecomputeTotal();
  // Encoders at once for the chosen format (ConvertJobs, or automatic), 1 for a merge.
  int JobsLimit() const;
  // The file of `row` may share an encoder start with other short files.
  bool Groupable(int row, const profile_item& profile) const;

  // running and finishing (batch_run.cpp)
  // Starts the batch on the files with status Convert (the dialog's part is done).
  void StartBatch();
  void PumpBatch();
  // Starts what comes next: a file a group left unconverted, a group of short files, the next
  // file on its own, or the merge.
  void StartNext();
  // Starts the job of one row (or of the merge).
  void StartJob(int row);
  // Starts one encoder for the files of `rows`.
  void StartGroup(const std::vector<int>& rows);
  // A group's encoder ended: each file whose output is whole is Done; the others are Stopped,
  // or wait to be converted again on their own.
  void FinishGroup(int pool_id);
  int RunningEncoders() const;
  void EndJob(conversion_job& job);
  void AbortJobs(const std::string& why);
  void EndBatch();
  // The end of an adding or a batch as an unexpected error left it.
  void EndByError();
  // progress (batch_run.cpp)
  void StartProgress();
  void ShowJobProgress();
  void ShowRunningLabels();
  // The input, output and profile labels for a row (-1: the merge).
  void ShowFileLabels(int row, const profile_item& profile);
  void UpdateProgress(double fraction, double elapsed, double remaining);
  void FinishProgress();

  // what the owner shows (batch_news.cpp)
  void ShowBatchResults(const batch_summary& summary);

  profile_list& profiles_;
  app_settings& settings_;
  batch_view& view_;

  file_list files_;
  file_item merge_item_;
  time_predictor predictor_;

  std::unique_ptr<adding> adding_;
  std::unique_ptr<batch> batch_;
  // Published by Pump, shown by ShowNews.
  std::vector<std::string> unopened_news_;    // "Error opening files:" and its names
  std::vector<batch_summary> ended_batches_;  // batches whose results are to be shown
  std::string error_news_;                    // an unexpected error's report
  bool paused_ = false;
  bool exit_requested_ = false;

  std::shared_ptr<waker> waker_;

  int probe_jobs_ = Workflow_DefaultJobs(8);
  int probe_nice_ = 10;
  bool probe_first_alone_ = true;
  folder_walk folder_walk_;
  window_mode window_mode_ = window_mode_idle;
  stop_kind stop_ = stop_none;
  int selected_profile_ = 0;
  bool merge_chosen_ = false;
  bool merge_possible_ = false;
  bool merging_ = false;  // the running batch merges
  int converted_count_ = 0;
  double total_length_ = 0;
  double done_length_ = 0;
  const file_item* current_item_ = nullptr;
  std::string current_name_;
  std::vector<std::string> unopened_;
  std::vector<refused_input> refused_;
  int convert_jobs_ = 1;
  bool group_short_ = true;
  double fraction_ = 0;
  double elapsed_ = 0;
  batch_state batch_state_ = batch_finished;
  std::string final_text_;
  bool reconvert_ = true;
  std::function<int()> random_;
};
