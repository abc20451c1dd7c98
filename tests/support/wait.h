#pragma once

#include <chrono>
#include <functional>

namespace qm::test {

// Waits until `condition` holds, checking every millisecond; false if it still does not after
// `limit`. For a state another thread reaches, never for measuring time.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

}  // namespace qm::test
