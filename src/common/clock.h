#pragma once

#include <chrono>
#include <cstdint>

namespace qm {

// Time as the code that decides things sees it; tests pass a manual fake so nothing has to wait
// for real time to pass.
class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time in milliseconds since the Unix epoch (may jump when the user sets the clock).
  virtual std::int64_t now_unix_ms() const = 0;
  // Monotonic time for measuring intervals; only differences are meaningful.
  virtual std::chrono::steady_clock::time_point monotonic_now() const = 0;
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t now_unix_ms() const override;
  std::chrono::steady_clock::time_point monotonic_now() const override;
};

class ThreadSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) override;
};

// Process-wide real instances; they hold no state.
Clock& system_clock();
Sleeper& thread_sleeper();

}  // namespace qm
