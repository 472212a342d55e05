#include "workflow/adjustments_rules.h"

#include <algorithm>
#include <cmath>

#include "foundation/basic.h"
#include "foundation/msg_dlg.h"
#include "foundation/string_utils.h"

int Volume_FromPosition(int position) {
  if (position < kVolumeTick) return 0;
  return ((kVolumeTick + 1) / 2 + position) / kVolumeTick * kVolumeTick;
}

std::string Volume_Text(int volume_pct) {
  const std::string text = Int_Format(volume_pct) + "%";
  return volume_pct == 100 ? "No change  (" + text + ")" : text;
}

adjustments_rules::adjustments_rules(file_item& item) : item_(item) {
  item_.Reclamp();
  working_.Assign(item_);
  // An empty selection would fail every batch: the dialog starts from the whole file then.
  if (!SelectionValid()) {
    working_.SetStart(0);
    working_.SetEnd(working_.file_duration_sec);
  }
}

std::string adjustments_rules::StartText() const {
  return Time_ToText(working_.start_sec, 1);
}

std::string adjustments_rules::EndText() const {
  return Time_ToText(working_.end_sec, 1);
}

std::string Adjustments_UnreadableTimeText(std::string_view typed) {
  return "\"" + std::string(typed) +
         "\" is not a time. Type hours:minutes:seconds, for example 00:01:30. The point was left "
         "as it was.";
}

namespace {

// The seconds a time field's text stands for; `empty` for an empty field, -1 for text that is
// no time.
double ReadTime(std::string_view text, double empty) {
  // A cleared field (a masked one shows only its blanks and colons) stands for the default.
  if (text.find_first_not_of(" _:.") == std::string_view::npos) return empty;
  return Time_FromText(text, -1);
}

}  // namespace

bool adjustments_rules::StartExit(std::string_view text) {
  const double seconds = ReadTime(text, 0);
  if (seconds < 0) {
    Msg_Error(Adjustments_UnreadableTimeText(Str_Trim(text)));
    return false;
  }
  return StartExit(seconds);
}

bool adjustments_rules::StartExit(double seconds) {
  const double start = std::clamp(seconds, 0.0, working_.file_duration_sec);
  if (start == working_.start_sec) return true;  // unchanged: nothing to refuse
  const double duration = working_.file_duration_sec;
  if (duration > 0 && start >= duration) {  // nothing of the file would be left after it
    Msg_Error(text_start_after_end);
    return false;
  }
  // A start at or after the end pulls the end along, keeping the selection's length (within
  // the file), so that a narrow part can be moved later without moving its end first.
  const double end = working_.end_sec <= start
                         ? std::min(duration, working_.end_sec + (start - working_.start_sec))
                         : working_.end_sec;
  working_.SetStart(start);
  working_.SetEnd(end);
  return true;
}

bool adjustments_rules::EndExit(std::string_view text) {
  const double seconds = ReadTime(text, working_.file_duration_sec);
  if (seconds < 0) {
    Msg_Error(Adjustments_UnreadableTimeText(Str_Trim(text)));
    return false;
  }
  return EndExit(seconds);
}

bool adjustments_rules::EndExit(double seconds) {
  const double duration = working_.file_duration_sec;
  double end = std::min(seconds, duration);
  if (std::fabs(end - duration) < 1) end = duration;
  if (end == working_.end_sec) return true;  // unchanged: nothing to refuse
  if (duration > 0 && end <= working_.start_sec) {
    Msg_Error(text_end_before_start);
    return false;
  }
  working_.SetEnd(end);
  return true;
}

bool adjustments_rules::SelectionValid() const {
  return working_.file_duration_sec <= 0 || working_.end_sec > working_.start_sec;
}

void adjustments_rules::ResetStart() {
  working_.SetStart(0);
}

void adjustments_rules::ResetEnd() {
  working_.SetEnd(working_.file_duration_sec);
}

int adjustments_rules::VolumeStepped(int position) {
  working_.SetVolume(position);
  return working_.volume_pct;
}

int adjustments_rules::VolumeMoved(int position) {
  working_.SetVolume(Volume_FromPosition(position));
  return working_.volume_pct;
}

std::string adjustments_rules::FileLabel() const {
  return working_.is_merged_output ? "Apply to" : "Input file name";
}

std::string adjustments_rules::FileText() const {
  return working_.is_merged_output ? "Merged Output File" : working_.input_path;
}
