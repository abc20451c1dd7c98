#pragma once

#include <chrono>
#include <functional>

namespace qm::test {

// Waits until `condition` holds, checking it every `period`; false if it still does not after
// `limit`. For a state another thread or process reaches, never for measuring time.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(60000),
                std::chrono::milliseconds period = std::chrono::milliseconds(1));

}  // namespace qm::test
