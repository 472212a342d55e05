/*
 * Estimates the remaining time of a batch from a moving window of progress samples. Each call to
 * GetRemainingTime adds the change in progress and in elapsed time since the previous sample into
 * a fixed-size ring, and running sums of the ring give the current rate. The stopwatch supplies
 * the elapsed time and leaves paused stretches out of it. Reset must come before sampling so that
 * the stopwatch and the reference point start together.
 */
#include "workflow/kest_time_predictor.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/kest_errors.h"

time_predictor::time_predictor() {
  SetCapacity(kDefaultCapacity);
}

// The sums are cleared along with the zeroed slots, so subtracting a slot's old value on overwrite
// stays correct.
void time_predictor::ClearRing() {
  progress_deltas_.assign(static_cast<size_t>(capacity_), 0.0);
  time_deltas_.assign(static_cast<size_t>(capacity_), 0.0);
  ring_pos_ = 0;
  progress_sum_ = 0;
  time_sum_ = 0;
}

void time_predictor::SetCapacity(int n) {
  capacity_ = std::clamp(n, kMinCapacity, kMaxCapacity);
  ClearRing();
}

void time_predictor::Reset() {
  ClearRing();
  sample_count_ = 0;
  last_progress_ = 0;
  last_time_ = 0;
  paused_ = false;
  paused_at_ = 0;
  paused_total_ = 0;
  Stopwatch_Start(watch_);
}

void time_predictor::SetTotal(double x) {
  total_ = x < 0 ? 0 : x;
}

double time_predictor::Elapsed() const {
  return paused_ ? paused_at_ : Stopwatch_Seconds(watch_) - paused_total_;
}

void time_predictor::Pause() {
  if (paused_) return;
  paused_at_ = Elapsed();
  paused_ = true;
}

// Sets paused_total_ so that Elapsed carries on from paused_at_. For example, paused at 30 s and
// resumed when the stopwatch reads 45 s gives 45 - 15 = 30.
void time_predictor::Resume() {
  if (!paused_) return;
  paused_ = false;
  paused_total_ = Stopwatch_Seconds(watch_) - paused_at_;
}

double time_predictor::GetRemainingTime(double progress) {
  try {
    if (!(total_ > 0)) return 0;
    const double now = Elapsed();
    const double dp = progress - last_progress_;
    const double dt = now - last_time_;
    // A sample is taken only when progress or time moved. A negative progress change is still
    // recorded when time advanced.
    if (dp > 0 || dt > 0) {
      // The first two samples after a reset only fix the reference point.
      if (sample_count_ > 1) {
        const auto slot = static_cast<size_t>(ring_pos_);
        // The old delta in this slot leaves the sum as the new one enters, so the sums cover only
        // the latest capacity_ deltas.
        progress_sum_ += dp - progress_deltas_.at(slot);
        time_sum_ += dt - time_deltas_.at(slot);
        progress_deltas_[slot] = dp;
        time_deltas_[slot] = dt;
        if (++ring_pos_ >= capacity_) ring_pos_ = 0;
      }
      ++sample_count_;
      last_progress_ = progress;
      last_time_ = now;
    }
    if (sample_count_ > 2 && progress_sum_ > 0) {
      // For example, 10 s over 20 media seconds with a total of 100 and 40 done gives 0.5 × 60 =
      // 30 s.
      const double remaining = time_sum_ / progress_sum_ * (total_ - progress);
      return remaining < 0 ? 0 : remaining;
    }
    return 0;
  } catch (...) {
    std::string message;
    ReportError(false, "time_predictor.GetRemainingTime", "kest_time_predictor.cpp", message, "");
    return 0;
  }
}

double time_predictor::RoundForDisplay(double x) {
  // With the default rounding mode, nearbyint rounds halves to even. For example, 3725 s becomes
  // 62 × 60 = 3720.
  auto to_multiple = [x](double m) { return std::nearbyint(x / m) * m; };
  if (x > 3600) return to_multiple(60);
  if (x > 600) return to_multiple(10);
  if (x > 60) return to_multiple(5);
  if (x > 0.5) return to_multiple(1);
  return 0;
}
