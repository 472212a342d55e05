#pragma once
// The rules of the adjustments dialog without its window: a working copy of one input file's
// part to convert, volume and deinterlacing, what each control does to it, and the texts the
// controls show. The item itself changes only through Apply (the dialog's OK).
#include <string>
#include <string_view>

#include "workflow/input_file_list.h"

inline constexpr std::string_view text_end_before_start =
    "The end point must be after the start point. The end point was left as it was.";
inline constexpr std::string_view text_start_after_end =
    "The start point must be before the end point. The start point was left as it was.";
// The message for a time field whose text is not a time.
std::string Adjustments_UnreadableTimeText(std::string_view typed);
// The volume bar's tick spacing; positions snap to its multiples.
inline constexpr int kVolumeTick = 25;
inline constexpr int kVolumeMax = 400;

// The volume a bar position stands for: 0 below the first tick, else the nearest multiple of
// the tick (12 or more above one goes up).
int Volume_FromPosition(int position);
// "250%", and "No change  (100%)" for 100.
std::string Volume_Text(int volume_pct);

class adjustments_rules {
 public:
  // Brings the item's points into its duration, then works on a copy of it.
  explicit adjustments_rules(file_item& item);

  const file_item& Working() const { return working_; }

  // "hh:mm:ss" texts of the points; a point that narrows the file is drawn in blue.
  std::string StartText() const;
  std::string EndText() const;
  bool StartNarrows() const { return working_.start_sec > 0; }
  bool EndNarrows() const { return working_.end_sec < working_.file_duration_sec; }

  // Leaving the start edit: false when the value was refused (told in a message; the start
  // stays). Unreadable text and a start at or beyond the file's end are refused; an empty field
  // is 0. A start at or after the end point pulls the end along by as much as the start moved
  // (at most to the file's end), so the selection keeps its length and never becomes empty.
  bool StartExit(std::string_view text);
  bool StartExit(double seconds);
  // Leaving the end edit: a point within a second of the end is the end, an empty field the
  // whole duration. Unreadable text and an end at or before the start are refused (told; the
  // end stays), so the selection never becomes empty.
  bool EndExit(std::string_view text);
  bool EndExit(double seconds);
  // The selection holds something (always, unless the file has no length at all): OK may close.
  bool SelectionValid() const;
  void ResetStart();
  void ResetEnd();

  // The bar was dragged to `position`: the volume snaps to a tick; returns it (the bar goes
  // there too).
  int VolumeMoved(int position);
  // The bar was stepped from the keyboard (arrows 1 %, Page Up/Down 10 %): the volume is the
  // position itself, clamped to 0..400; returns it.
  int VolumeStepped(int position);
  std::string VolumeText() const { return Volume_Text(working_.volume_pct); }
  void SetDeinterlace(bool on) { working_.deinterlace = on; }

  // "Input file name" and the path, or "Apply to" and "Merged Output File" for the merge item.
  std::string FileLabel() const;
  std::string FileText() const;

  // The dialog's OK: the copy goes back into the item.
  void Apply() { item_.Assign(working_); }

 private:
  file_item& item_;
  file_item working_;
};
