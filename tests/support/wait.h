#pragma once

#include <chrono>
#include <functional>

namespace qm::test {

// How long a test waits for a state another process or thread reaches: a bound that only ends a
// hung run, long enough for a machine loaded many times over (a launcher's first page can take
// minutes there).
inline constexpr std::chrono::seconds kPatience{240};

// Waits until `condition` holds, checking it every `period`; false if it still does not after
// `limit`. For a state another thread or process reaches, never for measuring time.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = kPatience,
                std::chrono::milliseconds period = std::chrono::milliseconds(1));

}  // namespace qm::test
