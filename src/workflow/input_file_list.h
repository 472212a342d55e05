#pragma once
// The job list of the converter: input files with their probed properties, the part to
// convert, per-file adjustments, output name and size, and conversion status.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "encoder/ffmpeg_tools.h"

// Where a file stands in the list. The numbers are what a stored list keeps.
enum class item_status : int {
  convert = 0,  // waiting to be converted
  converting = 1,
  merging = 2,  // an input of the running merge
  done = 3,
  done_earlier = 4,  // converted by an earlier batch and left alone by this one
  interrupted = 5,   // stopped by the user
  error = 6,
};
inline constexpr item_status status_convert = item_status::convert;
inline constexpr item_status status_converting = item_status::converting;
inline constexpr item_status status_merging = item_status::merging;
inline constexpr item_status status_done = item_status::done;
inline constexpr item_status status_done_earlier = item_status::done_earlier;
inline constexpr item_status status_interrupted = item_status::interrupted;
inline constexpr item_status status_error = item_status::error;

// The word the Status column shows; a single space for an unknown value.
std::string_view FileStatus_Text(item_status status);

// One bit per status, for a set of statuses.
constexpr std::uint32_t StatusMask(item_status status) {
  return std::uint32_t{1} << static_cast<int>(status);
}

struct file_item_data {
  std::string input_path;
  int media_kind = 0;  // 0: has a video stream, 1: audio only (also the row icon)
  media_info media{};
  item_status status = status_convert;
  double start_sec = 0;
  double end_sec = 0;
  double file_duration_sec = 0;
  bool deinterlace = false;
  int volume_pct = 0;  // 0..400, 100 leaves the volume unchanged
  std::string output_path;
  std::int64_t output_size = 0;  // an estimate while converting
  bool is_merged_output = false;
  std::string input_short_path;   // input_path as handed to the encoder
  std::string output_short_path;  // during a conversion: the temporary file
  std::string reason;  // why the file failed or was stopped (the encoder's last error line, the
                       // system's error); empty otherwise
  // The input's size and modification time (nanoseconds since the epoch) when it was probed:
  // the probe's findings hold while both are unchanged. 0 when not known.
  std::int64_t input_size = 0;
  std::int64_t input_mtime_ns = 0;
};

class file_item : public file_item_data {
 public:
  file_item() { Init(); }

  media_video& video_info() { return media.video; }
  media_audio& audio_info() { return media.audio; }
  const media_video& video_info() const { return media.video; }
  const media_audio& audio_info() const { return media.audio; }

  // Paths, range and adjustments back to their defaults; media and merge flag stay.
  void Init();
  void Assign(const file_item& other) { static_cast<file_item_data&>(*this) = other; }
  void ResetOutput();
  double SelectedLength() const;
  void SetStart(double x);
  void SetEnd(double x);
  void Reclamp();
  void SetVolume(int v);
  void SetInputPath(const std::string& path);
  void SetOutputPath(const std::string& path);
};

// Probes `path` into a new item the way file_list::Insert accepts it, without touching any
// list, so that several files can be probed at once on worker threads: 0 and the item, 1 an
// unexpected error, 2 not a usable media file. `idle` is the probe's own idle handler.
// `reason` (when given) receives why a file was not accepted, empty when it was: "no such
// file", "not a regular file", "not a media file the encoder can read (<its words>)", "the
// encoder cannot read this file: <its last line>", "no audio or video stream", or the
// unexpected error's text.
int FileItem_Probe(const std::string& path, std::unique_ptr<file_item>& item,
                   const ffmpeg_idle_handler& idle = {}, std::string* reason = nullptr);
// The same rules, keeping what the probe learnt whether or not the file is accepted (for
// showing it): the result and `reason` are those of FileItem_Probe.
int FileItem_ProbeMedia(const std::string& path, media_info& media, std::string* reason,
                        const ffmpeg_idle_handler& idle = {});
// Why probed media cannot be converted at all, empty when it can: "no audio or video stream"
// when the encoder lists neither, "no audio or video stream the encoder can decode" when those
// it lists have no decoder.
std::string Media_RefusalReason(const media_info& media);

// What FileItem_Probe gives for one path: its result code and item; code -1 when a stop
// ended the probes before the path was probed (no item then).
struct file_probe_result {
  int code = -1;
  std::unique_ptr<file_item> item;
  std::string reason;  // why it is not added, in FileItem_Probe's words
};

// Probes `paths` as FileItem_Probe probes each of them, with several files per encoder start
// (Ffmpeg_ProbeMany): results[i] (resized to paths.size()) is what FileItem_Probe(paths[i],
// item, idle) gives. False when the idle handler stopped the probes: results of the paths not
// probed have code -1. Meant for a worker thread with a chunk of paths (e.g. up to 32 at a time
// for early rows); touches no list.
bool FileItem_ProbeMany(const std::vector<std::string>& paths,
                        std::vector<file_probe_result>& results,
                        const ffmpeg_idle_handler& idle = {});

// What earlier probes learnt, reused by FileItem_ProbeMany while a file's size and modification
// time are unchanged: a list kept from the last session comes back without starting the
// encoder for every file again. Process-wide and thread-safe; the entries stay until
// ProbeMemo_Clear.
void ProbeMemo_Add(const std::string& path, std::int64_t size, std::int64_t mtime_ns,
                   const media_info& media);
void ProbeMemo_Clear();

// A path is skipped silently when its extension is empty, "." alone, or a piece of the
// excluded-extension text (a plain substring test).
bool File_IsExcludedExtension(std::string_view path);

class file_list {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  file_item& Item(int index) { return *items_.at(static_cast<std::size_t>(index)); }
  const file_item& Item(int index) const { return *items_.at(static_cast<std::size_t>(index)); }

  // Probes the file and inserts it: 0 added, 1 an unexpected error, 2 not a usable media file
  // (also anything that is no regular file after following links: a FIFO, socket or device
  // would hang the probe or read something else than a file).
  int Insert(int index, const std::string& path);
  int Add(const std::string& path) { return Insert(Count(), path); }
  // Inserts a ready item (already probed); used by Insert and by tests.
  void InsertItem(int index, std::unique_ptr<file_item> item);
  void DeleteRange(int first, int n);
  void Clear() { DeleteRange(0, Count()); }

  bool IsSelected(int i);
  void SetSelected(int i, bool flag);
  void MoveUp();
  void MoveDown();

  double TotalSelectedLength(std::uint32_t status_mask) const;

 private:
  void SyncFlags() { flags_.resize(items_.size(), false); }

  std::vector<std::unique_ptr<file_item>> items_;
  std::vector<bool> flags_;
};

// Heading plus up to ten names (all eleven when there are eleven) and a remark for the rest.
std::string FileListMessage_Text(std::string_view heading, const std::vector<std::string>& names);
// Shows that text as an error message; nothing for an empty list.
void ShowFileListMessage(std::string_view heading, std::vector<std::string>& names);
// The reason a failed file shows: its own, or a plain remark when none was recorded.
std::string FailedFile_Reason(const file_item& item);
// Heading plus, for each file with status Error (capped as FileListMessage_Text caps names),
// its path and, on the next line, why it failed.
std::string FailedFilesMessage_Text(std::string_view heading, const file_list& files);
// Shows that text as an error message; nothing when no file failed.
void ShowFailedFilesMessage(std::string_view heading, const file_list& files);
