/*
 * Turns a profile list into chooser rows and maps rows back to profiles. FillChooser walks the
 * items in list order, adding a caption row whenever the category changes and one row per profile,
 * disabled with its reason when the installed ffmpeg lacks the encoder. The row lookups compare
 * item pointers, so header rows, whose item is nullptr, never match.
 */
#include "profiles/profile_chooser.h"

#include <algorithm>

#include "encoder/ffmpeg_caps.h"

void ProfileList_FillChooser(profile_chooser& chooser, const profile_list& list) {
  chooser.Clear();
  const ffmpeg_caps& caps = Ffmpeg_InstalledCaps();
  bool first = true;
  std::int32_t category = 0;
  for (const auto& item : list.items) {
    // `first` forces a header before the first item even when its category happens to equal the
    // starting 0.
    if (first || item->data.preset.category != category) {
      category = item->data.preset.category;
      first = false;
      chooser.AddRow(ProfileList_CategoryCaption(list, category), nullptr);
    }
    const std::string reason = Ffmpeg_MissingEncoderText(item->data.preset, caps);
    std::string text = "    " + Profile_DisplayName(*item, true);
    if (!reason.empty()) text += "   (" + reason + ")";
    chooser.AddRow(text, item.get());
    if (!reason.empty()) chooser.DisableLastRow();
  }
  // A list of 12 rows opens 12 rows high; one of 35 rows opens 20 high.
  chooser.SetVisibleRows(std::min(chooser.RowCount(), kChooserVisibleRows));
}

std::string Profile_UnavailableReason(const profile_item& item) {
  return Ffmpeg_MissingEncoderText(item.data.preset, Ffmpeg_InstalledCaps());
}

bool ProfileChooser_IsProfile(const profile_chooser& chooser, int row) {
  const profile_item* item = chooser.RowItem(row);
  return item != nullptr && Profile_UnavailableReason(*item).empty();
}

profile_item* ProfileChooser_ItemAt(const profile_chooser& chooser, int row) {
  return chooser.RowItem(row);
}

int ProfileChooser_RowOfItem(const profile_chooser& chooser, const profile_item* item) {
  if (item == nullptr) return -1;
  for (int row = 0; row < chooser.RowCount(); ++row)
    if (chooser.RowItem(row) == item) return row;
  return -1;
}

int ProfileChooser_RowOf(const profile_chooser& chooser, const profile_list& list, std::int32_t id,
                         std::string_view description) {
  if (chooser.RowCount() == 0) return -1;
  return ProfileChooser_RowOfItem(
      chooser, ProfileList_Get(list, ProfileList_Find(list, id, description, false)));
}
