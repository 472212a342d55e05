#include "workflow/adjustments_rules.h"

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
}

std::string adjustments_rules::StartText() const {
  return Time_ToText(working_.start_sec, 1);
}

std::string adjustments_rules::EndText() const {
  return Time_ToText(working_.end_sec, 1);
}

void adjustments_rules::StartExit(std::string_view text) {
  StartExit(Time_FromText(text, 0));
}

void adjustments_rules::StartExit(double seconds) {
  working_.SetStart(seconds);
}

void adjustments_rules::EndExit(std::string_view text) {
  EndExit(Time_FromText(text, working_.file_duration_sec));
}

void adjustments_rules::EndExit(double seconds) {
  const double duration = working_.file_duration_sec;
  double end = seconds;
  if (std::fabs(end - duration) < 1) end = duration;
  if (working_.start_sec > end) Msg_Error(text_end_before_start);
  working_.SetEnd(end);
}

void adjustments_rules::ResetStart() {
  working_.SetStart(0);
}

void adjustments_rules::ResetEnd() {
  working_.SetEnd(working_.file_duration_sec);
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
