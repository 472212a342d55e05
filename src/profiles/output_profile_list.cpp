/*
 * Keeps the program's list of output profiles: each profile_item wraps a copy of an ffmpeg_preset.
 * ProfileList_Create fills the list with the built-in presets grouped in category order and builds
 * the category caption table. Custom profiles are inserted ahead of the first non-custom profile,
 * an id plus a case-insensitive description identifies a profile so it is not added twice, and
 * built-in profiles cannot be deleted. profile_item_data owns the text its preset's description
 * refers to, which is why its copy operations go through SetPreset. The choice-list builders
 * return var_list tables of captions and codes.
 */
#include "profiles/output_profile_list.h"
#include "foundation/string_utils.h"

#include <algorithm>

namespace {

struct category_row {
  const char* caption;
  std::int32_t code;
};
// The table order sets both the caption rows and the order in which the built-in presets are
// grouped. A preset whose category is missing here is never added to the list.
constexpr category_row kCategories[] = {
    {"Video", kCategoryVideo},  {"For Video Editing", kCategoryEditing},
    {"Audio", kCategoryAudio},  {"Mobile", kCategoryMobile},
    {"Web", kCategoryWeb},      {"DVD", kCategoryDvd},
    {"Custom", kCategoryCustom}};

}  // namespace

// profile_item_data

profile_item_data::profile_item_data(const ffmpeg_preset& values, std::int32_t builtin)
    : is_builtin(builtin) {
  // SetPreset, rather than a plain copy, makes the description refer to this object's own
  // description_.
  SetPreset(values);
}

profile_item_data::profile_item_data(const profile_item_data& other)
    : is_builtin(other.is_builtin), has_video(other.has_video), has_audio(other.has_audio) {
  // Copying `preset` member by member would leave the description referring to the other object's
  // text, so SetPreset takes a copy of its own.
  SetPreset(other.preset);
}

profile_item_data& profile_item_data::operator=(const profile_item_data& other) {
  // The self-check skips needless work; SetPreset copies the text before re-pointing, so it would
  // also cope with its own preset.
  if (this != &other) {
    is_builtin = other.is_builtin;
    has_video = other.has_video;
    has_audio = other.has_audio;
    SetPreset(other.preset);
  }
  return *this;
}

void profile_item_data::SetDescription(std::string_view text) {
  description_.assign(text.data(), text.size());
  // The text is stored first, then the preset's description is pointed at that stored copy.
  preset.description = description_;
}

void profile_item_data::SetPreset(const ffmpeg_preset& values) {
  const std::string_view description = values.description;
  preset = values;
  // The source may view this object's own text: copy before re-pointing.
  std::string copy(description);
  description_ = std::move(copy);
  preset.description = description_;
}

// profile_list

std::unique_ptr<profile_list> ProfileList_Create() {
  auto list = std::make_unique<profile_list>();
  // Two columns per row: the caption, then the category code, which ProfileList_CategoryCaption
  // looks up.
  list->categories.Init(2);
  for (const auto& c : kCategories)
    list->categories.AddRow({std::string(c.caption), std::int64_t{c.code}});
  // Offered by category, each category's formats in table order: a format added at the end
  // of the table joins its category's group (the older formats' table order is already so).
  for (const auto& c : kCategories)
    for (const ffmpeg_preset& row : Ffmpeg_Presets())
      if (row.category == c.code) ProfileList_Add(*list, std::make_unique<profile_item>(row, -1));
  return list;
}

void ProfileList_Free(std::unique_ptr<profile_list>& list) {
  // A null list is accepted; the unique_ptr is reset either way.
  if (list) ProfileList_Clear(*list);
  list.reset();
}

void ProfileList_Clear(profile_list& list) {
  list.items.clear();
}

int ProfileList_Count(const profile_list& list) {
  return static_cast<int>(list.items.size());
}

profile_item* ProfileList_Get(const profile_list& list, int index) {
  if (index < 0 || index >= ProfileList_Count(list)) return nullptr;
  return list.items[static_cast<size_t>(index)].get();
}

int ProfileList_Insert(profile_list& list, int index, std::unique_ptr<profile_item> item) {
  // The index may equal the count, which appends. A null item or an index out of range gives -1.
  if (!item || index < 0 || index > ProfileList_Count(list)) return -1;
  const ffmpeg_preset& p = item->data.preset;
  const int existing = ProfileList_Find(list, p.id, p.description, true);
  // A duplicate is not inserted: the existing index is returned and the new item is destroyed with
  // its unique_ptr. Items with a negative id are never found as duplicates, since ProfileList_Find
  // rejects them.
  if (existing >= 0) return existing;
  // has_video and has_audio are taken from whether the codec names are non-empty, overriding what
  // the item carried in.
  item->data.has_video = !p.video_codec.empty();
  item->data.has_audio = !p.audio_codec.empty();
  list.items.insert(list.items.begin() + index, std::move(item));
  return index;
}

int ProfileList_Add(profile_list& list, std::unique_ptr<profile_item> item) {
  return ProfileList_Insert(list, ProfileList_Count(list), std::move(item));
}

int ProfileList_AddCustom(profile_list& list, std::unique_ptr<profile_item> item) {
  if (!item || item->data.preset.category != kCategoryCustom) return -1;
  const ffmpeg_preset& p = item->data.preset;
  const int existing = ProfileList_Find(list, p.id, p.description, true);
  if (existing >= 0) return existing;
  // Inserting at the first non-custom item puts the new profile after the custom ones at the
  // front. For [custom, custom, video, ...] it lands at index 2; in an empty or all-custom list it
  // is appended.
  return ProfileList_Insert(list, ProfileList_FirstNonCustom(list), std::move(item));
}

void ProfileList_Delete(profile_list& list, int index) {
  const profile_item* item = ProfileList_Get(list, index);
  // Out-of-range indexes and built-in items are left alone without a report.
  if (item == nullptr || item->data.is_builtin != 0) return;
  list.items.erase(list.items.begin() + index);
}

int ProfileList_FindBuiltin(const profile_list& list, std::int32_t id) {
  for (int i = 0; i < ProfileList_Count(list); ++i) {
    const auto& d = list.items[static_cast<size_t>(i)]->data;
    if (d.is_builtin != 0 && d.preset.id == id) return i;
  }
  return -1;
}

int ProfileList_Find(const profile_list& list, std::int32_t id, std::string_view description,
                     bool exact_only) {
  if (id < 0) return -1;
  int same_id = -1;
  for (int i = 0; i < ProfileList_Count(list); ++i) {
    const ffmpeg_preset& p = list.items[static_cast<size_t>(i)]->data.preset;
    if (p.id != id) continue;
    // An exact match returns at once, even when an item with the same id came earlier. With id 5
    // "A" at 0 and id 5 "B" at 1, description "b" gives 1, while "c" gives 0, or -1 with
    // exact_only.
    if (Str_SameText(p.description, description)) return i;
    if (same_id < 0) same_id = i;
  }
  return exact_only ? -1 : same_id;
}

int ProfileList_FindCategory(const profile_list& list, std::int32_t category, int start) {
  // A negative start is taken as 0.
  for (int i = std::max(start, 0); i < ProfileList_Count(list); ++i)
    if (list.items[static_cast<size_t>(i)]->data.preset.category == category) return i;
  return -1;
}

int ProfileList_FirstNonCustom(const profile_list& list) {
  for (int i = 0; i < ProfileList_Count(list); ++i)
    if (list.items[static_cast<size_t>(i)]->data.preset.category != kCategoryCustom) return i;
  // The count is returned when the list is empty or every item is custom, so it can serve as an
  // insert index.
  return ProfileList_Count(list);
}

std::string ProfileList_CategoryCaption(const profile_list& list, std::int32_t category) {
  const kest_value caption =
      list.categories.Lookup(1, std::int64_t{category}, 0, 0, kest_value{std::string()});
  const auto* text = std::get_if<std::string>(&caption);
  // Any result that does not hold a string yields empty text.
  return text != nullptr ? *text : std::string();
}

std::string Profile_DisplayName(const profile_item& item, bool wide) {
  const ffmpeg_preset& p = item.data.preset;
  std::string text;
  // Custom profiles get a fixed prefix. With name "MP4" and description "H.264", the narrow form
  // gives "MP4 <H.264>".
  if (p.category == kCategoryCustom) text = "Custom  ";
  text += p.name;
  text += wide ? "   <" : " <";
  text += p.description;
  text += ">";
  return text;
}

void Profile_CopyData(profile_item& target, const profile_item& source) {
  // The assignment goes through profile_item_data's operator=, so the target's description refers
  // to its own copy.
  target.data = source.data;
}

void Profile_Normalize(profile_item& item) {
  ffmpeg_preset& p = item.data.preset;
  Ffmpeg_NormalizeVideo(p.video_codec, p.width, p.height, p.fps, p.video_bitrate);
}

// Choice lists

var_list ProfileChoices_Resolutions() {
  struct row {
    const char* caption;
    std::int64_t width, height;
  };
  static constexpr row kRows[] = {
      {"Original Size", -1, -1},
      {"", 0, 0},
      {"640x360  (YouTube 360p)", 640, 360},
      {"854x480  (YouTube 480p)", 854, 480},
      {"1280x720  (YouTube HD 720p)", 1280, 720},
      {"1920x800  (BluRay Film)", 1920, 800},
      {"1920x1080  (Full HD 1080p)", 1920, 1080},
      {"", 0, 0},
      {"3840x2160  (UHD 4K)", 3840, 2160},
      {"", 0, 0},
      {"720x480  (American NTSC DVD)", 720, 480},
      {"720x576  (European PAL/SECAM DVD)", 720, 576},
      {"", 0, 0},
      {"320x240", 320, 240},
      {"640x480  (VGA)", 640, 480},
      {"1024x768", 1024, 768},
  };
  var_list list;
  // Three columns per row: the caption, the width and the height. "Original Size" carries -1 for
  // both; the rows with an empty caption carry 0 for both.
  list.Init(3);
  for (const row& r : kRows) list.AddRow({std::string(r.caption), r.width, r.height});
  return list;
}

var_list ProfileChoices_ResizeModes() {
  var_list list;
  list.Init(2);
  // Two columns: the caption and its mode code, listed from 3 down to 1.
  list.AddRow({std::string("Best Fit  (proportionally shrink or enlarge)"), std::int64_t{3}});
  list.AddRow({std::string("Shrink to Fit  (never enlarge)"), std::int64_t{2}});
  list.AddRow({std::string("Simple Stretch  (ignore picture proportions)"), std::int64_t{1}});
  return list;
}

var_list ProfileChoices_Speeds(std::int32_t speed_mask) {
  struct row {
    const char* caption;
    std::int32_t code;
  };
  static constexpr row kRows[] = {{"Slow  (high quality)", 2},
                                  {"Normal speed  (normal quality)", 1},
                                  {"Fast  (lower quality)", 4},
                                  {"Maximum speed  (low quality)", 8}};
  var_list list;
  list.Init(2);
  for (const row& r : kRows)
    list.AddRowIf((speed_mask & r.code) != 0, {std::string(r.caption), std::int64_t{r.code}});
  return list;
}
