/*
 * Backs Clock and Sleeper with the standard system and steady clocks and a blocking thread sleep,
 * each served as one function-local static.
 */
#include "common/clock.h"

#include <thread>

namespace qm {

std::int64_t SystemClock::now_unix_ms() const {
  using namespace std::chrono;
  // Whole milliseconds, truncated toward zero by duration_cast.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::chrono::steady_clock::time_point SystemClock::monotonic_now() const {
  return std::chrono::steady_clock::now();
}

void ThreadSleeper::sleep_for(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

Sleeper& thread_sleeper() {
  static ThreadSleeper sleeper;
  return sleeper;
}

}  // namespace qm
