/*
 * Applies the output dialog's choices to its own copy of the output record. Open and
 * AfterCustomize fill the chooser from the profile list and pass through SelectRow, which fixes
 * the current row and, with take_profile, the record's profile index and current_. DeleteCurrent
 * and SetMerge change the record and the list, and the updating flag keeps the merge warning for
 * the user's own changes.
 */
#include "workflow/output_dialog_rules.h"

#include <algorithm>

#include "foundation/msg_dlg.h"
#include "foundation/string_utils.h"
#include "profiles/output_profile_list.h"

output_dialog_rules::output_dialog_rules(const output_format_rec& rec, profile_chooser& chooser,
                                         bool& warn_merge)
    : rec_(rec), chooser_(chooser), warn_merge_(warn_merge) {}

void output_dialog_rules::Open() {
  updating = true;
  rec_.start = false;
  ProfileList_FillChooser(chooser_, *rec_.profiles);
  const profile_item* item = ProfileList_Get(*rec_.profiles, rec_.profile_index);
  int row = -1;
  // When the record's profile is missing, row stays -1, and SelectRow clamps it to 0, which picks
  // the first profile row.
  if (item != nullptr)
    row = ProfileChooser_RowOf(chooser_, *rec_.profiles, item->data.preset.id,
                               item->data.preset.description);
  SelectRow(row, true);
  updating = false;
}

bool output_dialog_rules::SelectRow(int row, bool take_profile) {
  const int n = chooser_.RowCount();
  // With an empty chooser this gives 0, neither loop runs, and the user is told that no format
  // exists.
  row = std::clamp(row, 0, std::max(n - 1, 0));
  int found = -1;
  for (int r = row; r < n && found == -1; ++r)
    if (ProfileChooser_IsProfile(chooser_, r)) found = r;
  // Falls back to the last profile row. For example, with rows header, profile, header and row 2,
  // the search forward finds nothing and this loop picks row 1.
  for (int r = n - 1; r >= 0 && found == -1; --r)
    if (ProfileChooser_IsProfile(chooser_, r)) found = r;
  if (found == -1) {
    Msg_Error(text_no_output_format);
    return false;
  }
  current_row_ = found;
  if (take_profile) {
    const profile_item* item = ProfileChooser_ItemAt(chooser_, found);
    // A row without an item gives index 0.
    rec_.profile_index = item != nullptr ? ProfileList_Find(*rec_.profiles, item->data.preset.id,
                                                            item->data.preset.description, false)
                                         : 0;
    current_ = ProfileList_Get(*rec_.profiles, rec_.profile_index);
  }
  return true;
}

void output_dialog_rules::AfterCustomize() {
  ProfileList_FillChooser(chooser_, *rec_.profiles);
  SelectRow(ProfileChooser_RowOfItem(chooser_, ProfileList_Get(*rec_.profiles, rec_.profile_index)),
            true);
}

std::string output_dialog_rules::DeleteQuestion() const {
  if (current_ == nullptr) return {};
  return "Delete output profile \"" + Profile_DisplayName(*current_, false) + "\"?";
}

bool output_dialog_rules::DeleteCurrent() {
  if (!DeleteEnabled()) return false;
  if (Msg_YesNo(DeleteQuestion(), msg_result_no) != msg_result_yes) return false;
  // The row is saved before the list is refilled, so the selection lands on the next profile row
  // at that position, or on the last one.
  const int row = current_row_;
  const int index = ProfileList_Find(*rec_.profiles, current_->data.preset.id,
                                     current_->data.preset.description, true);
  // Cleared before the delete so current_ never points at the removed entry.
  current_ = nullptr;
  ProfileList_Delete(*rec_.profiles, index);
  ProfileList_FillChooser(chooser_, *rec_.profiles);
  SelectRow(row, true);
  return true;
}

void output_dialog_rules::SetFolder(const std::string& folder) {
  rec_.folder = Str_EnsureTrailing(folder, '/');
}

void output_dialog_rules::SetMerge(bool ticked) {
  if (!rec_.merge_possible) return;
  rec_.merge = ticked;
  // Passing warn_merge_ lets the message box clear the setting when "Don't show again" is ticked.
  if (!updating && rec_.merge) Msg_Warning(text_merge_warning, &warn_merge_);
}
