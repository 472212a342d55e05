#pragma once
// The rules of the output settings dialog without its window: which chooser row is current
// and which profile it stands for (header rows cannot be chosen), deleting custom profiles,
// the output folder and the merge switch with its warning. The window adapts its drop-down
// list to profile_chooser and shows what these rules decide.
#include <string>
#include <string_view>

#include "profiles/profile_chooser.h"
#include "workflow/batch_view.h"

inline constexpr std::string_view text_no_output_format =
    "Couldn't find any valid output format. Please reinstall the software.";
inline constexpr std::string_view text_merge_warning =
    "During merging all per-file settings are ignored. Only overall adjustments are applied.";

class output_dialog_rules {
 public:
  // Works on a copy of the record; `warn_merge` is the "show the merge warning" setting,
  // cleared when the user ticks "Don't show this message again".
  output_dialog_rules(const output_format_rec& rec, profile_chooser& chooser, bool& warn_merge);

  const output_format_rec& Record() const { return rec_; }
  profile_list& Profiles() { return *rec_.profiles; }
  int ProfileIndex() const { return rec_.profile_index; }
  // The index the profile editor may change (it adds a profile and names it here).
  int& ProfileIndexRef() { return rec_.profile_index; }

  // Fills the chooser and selects the row of the record's profile.
  void Open();
  // Selects the first profile row at or after `row` (clamped), else the last profile row;
  // with take_profile the record's profile follows. False, after telling the user, when the
  // chooser has no profile row at all.
  bool SelectRow(int row, bool take_profile);
  int CurrentRow() const { return current_row_; }
  const profile_item* CurrentProfile() const { return current_; }
  // Only custom profiles can be deleted.
  bool DeleteEnabled() const { return current_ != nullptr && current_->data.is_builtin == 0; }

  // The profile editor returned: the chooser is filled again and the profile at the
  // (possibly new) index is selected.
  void AfterCustomize();
  // "Delete output profile "<name>"?"
  std::string DeleteQuestion() const;
  // Asks, then deletes the current custom profile and selects the row that was current;
  // true when it was deleted.
  bool DeleteCurrent();

  // The folder edit's text: four spaces and the folder.
  std::string FolderText() const { return "    " + rec_.folder; }
  // A folder the user chose; a trailing "/" is added.
  void SetFolder(const std::string& folder);

  bool MergeBoxVisible() const { return rec_.merge_possible; }
  bool MergeAdjustVisible() const { return rec_.merge_possible && rec_.merge; }
  // The merge box changed; the warning is shown when merging was switched on by the user.
  void SetMerge(bool ticked);
  // True while the window fills its controls: changes then are not the user's.
  bool updating = false;

  void SetStart(bool start) { rec_.start = start; }

 private:
  output_format_rec rec_;
  profile_chooser& chooser_;
  bool& warn_merge_;
  int current_row_ = -1;
  const profile_item* current_ = nullptr;
};
