#pragma once
// The list kept between sessions: the window's file list is written beside the settings file as
// it changes (in the background, atomically, only when what is kept changed) and comes back at
// the next start, in its order, with each row's part, adjustments and last status.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "workflow/input_file_list.h"

inline constexpr std::string_view kept_list_file_name = "list.txt";
inline constexpr std::string_view kept_list_header = "Flenmark: list of files, version 1";

// The list file that belongs to a settings file: beside it, so that two settings locations keep
// two lists.
std::string KeptList_FileBeside(const std::string& settings_file);

// The text of a list: the header, a line naming the columns, one line per row with its fields
// separated by tabs, and a last line with the number of rows (a file cut short says so). Names
// keep every byte: a tab, a line break, a backslash, another control byte or a byte that is no
// part of UTF-8 is written as \xHH, so the text itself is always UTF-8.
//
// Each row is kept as the next start is to show it: a running row is Convert again, and so is
// an Interrupted row for which `ended_by_exit` holds (its batch was stopped by the program's
// end, not by the user).
std::string KeptList_Text(const file_list& files,
                          const std::function<bool(const file_item&)>& ended_by_exit = {});
// Reads a list text: the rows with their input, part, volume, deinterlacing, status, output
// and reason, and the input's size, modification time and media as its probe found them. False
// with why not (for the user) when the text is damaged or no list of this program.
bool KeptList_Parse(std::string_view text, std::vector<file_item>& rows, std::string& why);

// The balloon after a start that brought the list back.
std::string KeptList_BalloonText(int rows);

// Writes list texts to one file on a thread of its own, atomically (a new file renamed over the
// old one), the newest text only when several wait.
class kept_list_writer {
 public:
  explicit kept_list_writer(std::string file);
  ~kept_list_writer();  // writes what waits, then ends
  kept_list_writer(const kept_list_writer&) = delete;
  kept_list_writer& operator=(const kept_list_writer&) = delete;

  void Post(std::string text);
  // Waits until every text posted is written (or failed).
  void Flush();
  // Why the last write failed, in words for the user; empty when it worked.
  std::string Problem();
  const std::string& File() const { return file_; }

 private:
  void Run();

  const std::string file_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  std::string pending_;  // guarded by mutex_
  bool has_pending_ = false;
  bool busy_ = false;
  bool quit_ = false;
  std::string problem_;
};

// The list's life across sessions for the window: reading it at the start, bringing its rows
// back once the adding of their inputs has ended, and keeping it from then on.
class list_keeper {
 public:
  list_keeper() = default;
  ~list_keeper();
  list_keeper(const list_keeper&) = delete;
  list_keeper& operator=(const list_keeper&) = delete;

  // At the start. With `keep` the list file is read: a damaged or foreign one is moved aside
  // (Problem() says so) and the list starts empty. Without, a list kept earlier is removed.
  // `writable`: the settings could be saved beside it; otherwise nothing is written.
  void Open(const std::string& file, bool keep, bool writable);
  // Why the list file could not be used, for the user; empty when nothing went wrong.
  const std::string& Problem() const { return problem_; }
  // The inputs of the rows read, in order, for adding them (their probe's findings are reused
  // while an input is unchanged). Nothing is written until FinishRestore.
  std::vector<std::string> StartRestore();
  bool Restoring() const { return state_ == state::restoring; }
  // The adding of the restored inputs has ended: each row added for one of them gets its part,
  // volume, deinterlacing, status, output (when that file still exists) and reason back; the
  // rows added after them (the command line's) stay as they are. Returns how many rows came
  // back. With `complete` false (the program's end stopped the adding) nothing is written from
  // now on: the file keeps the whole list for the next start.
  int FinishRestore(file_list& files, bool complete);

  // The list may have changed: it is written in the background when its text differs from the
  // text last written.
  void Keep(const file_list& files);
  // The same, and waits until it is on disk (the close).
  void KeepAndWait(const file_list& files);
  // A batch starts with the rows whose status is Convert or MERGING; it has ended, by the
  // program's end (its Interrupted rows are kept as Convert) or not.
  void BatchStarted(const file_list& files);
  void BatchEnded(bool by_exit);

  // The switch: off removes the list file and keeps nothing; on writes the list at once.
  void SetKeeping(bool on, const file_list& files);
  bool Keeping() const { return keeping_; }
  // Why the list could not be written, once for each new reason; empty otherwise.
  std::string TakeWriteProblem();
  const std::string& File() const { return file_; }

 private:
  enum class state { closed, loaded, restoring, keeping };
  void Post(const file_list& files);

  state state_ = state::closed;
  std::string file_;
  bool keeping_ = false;
  bool writable_ = false;
  std::string problem_;
  std::vector<file_item> rows_;  // read at the start, until they are back
  std::string last_text_;        // the text last handed to the writer
  std::unique_ptr<kept_list_writer> writer_;
  std::unordered_set<const file_item*> batch_rows_;
  bool batch_ended_by_exit_ = false;
  std::string told_write_problem_;
};
