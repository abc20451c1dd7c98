#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/clock.h"

namespace qm::test {

// A clock that moves only when the test says so. Thread-safe, since the code under test may read
// it from its own threads.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t unix_ms = 1'700'000'000'000) : unix_ms_(unix_ms) {}

  std::int64_t now_unix_ms() const override {
    std::lock_guard lock(mutex_);
    return unix_ms_;
  }
  std::chrono::steady_clock::time_point monotonic_now() const override {
    std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::time_point(elapsed_);
  }

  // Moves both readings forward.
  void advance(std::chrono::milliseconds step) {
    std::lock_guard lock(mutex_);
    unix_ms_ += step.count();
    elapsed_ += step;
  }
  // Sets the wall clock only, as a user changing the system time would.
  void set_unix_ms(std::int64_t unix_ms) {
    std::lock_guard lock(mutex_);
    unix_ms_ = unix_ms;
  }

 private:
  mutable std::mutex mutex_;
  std::int64_t unix_ms_;
  std::chrono::steady_clock::duration elapsed_{};
};

// Returns at once, records each requested sleep and, when given a clock, advances it by the
// requested time so code that sleeps and then reads the clock sees the time pass.
class RecordingSleeper final : public Sleeper {
 public:
  explicit RecordingSleeper(ManualClock* clock = nullptr) : clock_(clock) {}

  void sleep_for(std::chrono::milliseconds duration) override {
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(duration);
    }
    if (clock_ != nullptr) clock_->advance(duration);
  }

  std::vector<std::chrono::milliseconds> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  ManualClock* clock_;
  mutable std::mutex mutex_;
  std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace qm::test
