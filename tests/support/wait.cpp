/*
 * Polls a condition on the steady clock, which wall-clock changes do not affect.
 */
#include "tests/support/wait.h"

#include <thread>

namespace qm::test {

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                std::chrono::milliseconds period) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    // The condition is always checked at least once, so a zero limit still succeeds when it
    // already holds.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(period);
  }
  return true;
}

}  // namespace qm::test
