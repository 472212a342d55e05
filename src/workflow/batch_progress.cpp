// Following a batch: the progress panel's labels, the bar, the title and the times, from the
// running jobs' progress.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/os_utils.h"
#include "foundation/string_utils.h"
#include "profiles/output_profile_list.h"
#include "workflow/batch_driver.h"
#include "workflow/batch_parts.h"

void batch_driver::StartProgress() {
  RecomputeTotal();
  predictor_.SetTotal(total_length_);
  batch_state_ = batch_initialising;
  done_length_ = 0;
  fraction_ = 0;
  elapsed_ = 0;
  current_name_.clear();
  final_text_.clear();
  view_.HideBalloon();
  view_.SetProgressBar(0);
  view_.ShowHidePanelCommand(false);
  view_.ShowShutdownBox(true, true);
  view_.ShowProgressPanel();
  view_.SetProgressLabel(progress_label::input, "Initializing...");
  view_.SetProgressLabel(progress_label::output, "");
  view_.SetProgressLabel(progress_label::profile, "");
  UpdateProgress(0, 0, 0);
  batch_state_ = batch_running;
  predictor_.Reset();
}

void batch_driver::UpdateProgress(double fraction, double elapsed, double remaining) {
  view_.SetProgressBar(fraction);
  view_.SetTitle("(" + IntText(static_cast<long long>(std::nearbyint(fraction * 100))) + "%) " +
                 (paused_ ? "Paused - Flenmark" : "Flenmark"));
  // Once the batch runs its time is always shown: a batch shorter than a second, or one paused
  // in its first second, took "0 sec", not no time.
  view_.SetProgressLabel(progress_label::elapsed, batch_state_ == batch_initialising
                                                      ? std::string()
                                                      : Duration_ToText(elapsed, false));
  view_.SetProgressLabel(progress_label::remaining,
                         remaining > 0.5 ? Duration_ToText(remaining, false) : std::string());
}

void batch_driver::FinishProgress() {
  elapsed_ = predictor_.Elapsed();
  view_.ShowShutdownBox(false, false);
  view_.ShowHidePanelCommand(true);
  if (Stopping() && fraction_ < 1) {
    batch_state_ = batch_interrupted;
  } else {
    batch_state_ = batch_finished;
    fraction_ = 1;
  }
  UpdateProgress(fraction_, elapsed_, 0);
  view_.SetTitle("Flenmark");
  final_text_ =
      batch_state_ == batch_interrupted ? "Conversion interrupted" : "Conversion finished";
  view_.SetProgressLabel(progress_label::remaining, final_text_);
}

void batch_driver::ShowRunningLabels() {
  batch& b = *batch_;
  const conversion_job* first = nullptr;
  for (const auto& j : b.jobs)
    if (!first || j->Row() < first->Row()) first = j.get();
  const int running = static_cast<int>(b.jobs.size());
  const int row = first ? first->Row() : -2;
  if (row == b.shown_row && running == b.shown_running) return;
  b.shown_row = row;
  b.shown_running = running;
  if (!first) return;
  b.named = true;
  current_item_ = &first->Item();
  current_name_ = first->Item().input_path;
  ShowFileLabels(first->Row(), first->Profile());
  if (first->Row() >= 0) view_.SelectRow(first->Row());
  view_.RepaintList();
}

void batch_driver::ShowFileLabels(int row, const profile_item& profile) {
  const file_item& item = row < 0 ? merge_item_ : files_.Item(row);
  if (row < 0) {
    view_.SetProgressLabel(progress_label::input, IntText(files_.Count()) + " input files merged");
    view_.SetProgressLabel(progress_label::output, merge_item_.output_path);
  } else {
    view_.SetProgressLabel(progress_label::input, item.input_path);
    view_.SetProgressLabel(progress_label::output, item.output_path);
  }
  view_.SetProgressLabel(progress_label::profile, Profile_DisplayName(profile, false));
}

void batch_driver::ShowJobProgress() {
  batch& b = *batch_;
  double p = done_length_;
  bool invalid_length = false;
  bool repaint = false;
  for (auto& j : b.jobs) {
    job_pool::state st = b.pool->Get(j->PoolId());
    file_item& item = j->Item();
    if (j->Grouped()) {
      // The group's encoder reports its time over every output, which go on together: a file
      // is at that time until its own end. Its size is its own output's.
      st.position = std::min(st.position, item.SelectedLength());
      st.size_kb = File_Size(j->Temp()) / 1024;
    }
    const double t = st.position;
    // A file of unknown length (0) is told so from its first progress on.
    if (t > item.SelectedLength() + 1 || (item.file_duration_sec <= 0 && t > 0)) {
      // The file is longer than its probe said: the end follows the encoder.
      invalid_length = true;
      const bool at_end = item.file_duration_sec <= item.end_sec + 0.5;
      item.file_duration_sec = t + item.start_sec;
      if (at_end) item.SetEnd(item.file_duration_sec);
      RecomputeTotal();
      predictor_.SetTotal(total_length_);
    }
    const double length = item.SelectedLength();
    p += std::clamp(t, 0.0, length);
    if (t != j->position || st.size_kb != j->size_kb) {
      j->position = t;
      j->size_kb = st.size_kb;
      const std::int64_t previous = item.output_size;
      const std::int64_t estimate =
          t <= 0 ? 0 : static_cast<std::int64_t>(length * static_cast<double>(st.size_kb) / t);
      item.output_size = estimate * 1024;
      repaint =
          repaint || (b.jobs.size() > 1) ||
          (item.output_size > 0 && std::llabs(item.output_size - previous) >= previous / 1000);
    }
  }
  // Nothing of known length yet while files are still being probed: nothing is done yet.
  fraction_ = total_length_ > 0 ? std::min(p / total_length_, 1.0) : (adding_ ? 0 : 1);
  if (invalid_length) fraction_ = std::min(fraction_, 0.95 + random_() / 100.0);
  elapsed_ = predictor_.Elapsed();
  // The estimate learns from movement only: a moment without progress (or a pause) is no sample.
  if (p != b.last_position && !paused_) {
    b.remaining = predictor_.GetRemainingRounded(p);
    b.last_position = p;
  }
  if (repaint) view_.RepaintList();
  UpdateProgress(fraction_, elapsed_, b.remaining);
  if (paused_)
    view_.SetProgressLabel(progress_label::remaining, "Paused");
  else if (invalid_length)
    view_.SetProgressLabel(
        progress_label::remaining,
        "This file reported invalid length... please wait until conversion ends...");
}
