#pragma once

#include <cstdint>

// Test control of the update's file-operation seam. Operations are counted from 0 in the order
// they are attempted, across all threads of the process.
namespace qm::update::file_ops::testing {

enum class Fault { kNone, kFail, kKill };

// From now on, operation `k` fails with EIO (kFail) or the process is killed by SIGKILL right
// before it (kKill). Resets the count.
void arm_fault(std::uint64_t k, Fault fault);
// Stops injecting and resets the count.
void disarm();
// Operations attempted since the last arm_fault or disarm.
std::uint64_t operation_count();

}  // namespace qm::update::file_ops::testing
