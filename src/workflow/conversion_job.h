#pragma once
// One conversion: one file's output (or the one output of a merge) from the moment its final
// name is chosen to the moment it is Done or failed with its reason. The job claims its
// temporary file, builds the encoder's argument text and starts the encoder in the pool; when
// the encoder has ended it moves the temporary file to a name that replaces nothing, or says
// why the file failed. Its temporary file never outlives it unless the file is Done.
#include <set>
#include <string>
#include <vector>

#include "encoder/ffmpeg_job.h"
#include "profiles/output_profile_list.h"
#include "workflow/input_file_list.h"
#include "workflow/job_pool.h"
#include "workflow/output_files.h"

inline constexpr std::string_view temp_output_name = "_flmk_output.tmp";

// The encoder job of one file and the working copy of its profile: the output, the codecs,
// the picture size and frame rate resolved for this input, the range, the volume, the
// deinterlacing and the cover. The inputs are added by the caller.
void Job_Fill(ffmpeg_handle job, profile_item& work, file_item& item);

// Where a batch writes: the output folder as the user named it (for messages), and the same
// folder as handed to the encoder, with a trailing "/".
struct output_place {
  std::string folder;
  std::string out_dir;
};

class conversion_job {
 public:
  // The job of list row `row` (-1: the merge) for `item`, converted with `profile`.
  conversion_job(int row, file_item& item, const profile_item& profile);
  // Ends nothing (the pool owns the encoder) but removes a temporary file a job left.
  ~conversion_job();
  conversion_job(const conversion_job&) = delete;
  conversion_job& operator=(const conversion_job&) = delete;

  // Names the output (`base_path`, numbered past existing files and the names in `held`), then
  // refuses what cannot be converted, claims the temporary file, builds the argument text for
  // `inputs` and starts the encoder in `pool`. False when the job ended without an encoder:
  // the item then holds its failure and reason. Until it ends the job holds its output name
  // in `held`, which must outlive it.
  bool Start(job_pool& pool, const std::vector<std::string>& inputs, const std::string& base_path,
             const output_place& place, std::set<std::string>& held);
  // Start in two steps, for a group of files that share one encoder: Prepare does all but the
  // start (false: ended without an encoder, as Start); Launch starts the prepared job alone, or
  // JoinGroup tells it that the group's encoder (pool job `pool_id`) converts it.
  bool Prepare(const std::vector<std::string>& inputs, const std::string& base_path,
               const output_place& place, std::set<std::string>& held);
  bool Launch(job_pool& pool);
  void JoinGroup(int pool_id);
  // The encoder has ended (`st` is the pool's final state): the item becomes Done with the
  // temporary file moved to a name that replaces nothing, or it fails with the reason (an
  // encoder stopped while `stopping` is Interrupted). No temporary file stays unless Done.
  void Finish(const job_pool_state& st, bool stopping);
  // Ends a job whose encoder did not end well (an unexpected error stopped the batch): the item
  // fails with `why` and the temporary file goes.
  void Fail(const std::string& why);
  // A group's encoder did not leave this file's output whole: the job gives back its name and
  // its temporary file, and the file waits to be converted again, on its own.
  void Requeue();

  int Row() const { return row_; }
  file_item& Item() const { return item_; }
  const profile_item& Profile() const { return work_; }
  // The encoder's job (a group builds its argument text from its files' jobs).
  ffmpeg_handle Handle() const { return job_; }
  int PoolId() const { return id_; }
  // Converted by a group's encoder, with other files.
  bool Grouped() const { return grouped_; }
  // The claimed temporary file; empty before Start claimed it and after the job ended.
  const std::string& Temp() const { return temp_; }
  // Whether the job has ended (Done or failed).
  bool Ended() const { return ended_; }

  // The encoder's last progress as the batch saw it: seconds written and output size.
  double position = 0;
  std::int64_t size_kb = 0;

 private:
  // The item fails with `why`; the temporary file goes.
  void FailWith(const std::string& why);
  void RemoveTemp();
  void ReleaseName();

  const int row_;
  file_item& item_;
  profile_item work_;
  std::string planned_;  // the output name held among the running jobs
  std::set<std::string>* held_ = nullptr;
  temp_claim claim_;  // locked while the job runs: the temporary file's owner is alive
  std::string temp_;
  ffmpeg_handle job_ = nullptr;
  int id_ = 0;  // in the pool
  bool grouped_ = false;
  bool ended_ = false;
};
