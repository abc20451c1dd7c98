#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/result.h"

namespace qm::lib {

// What the game may be given, derived from the machine's physical memory.
struct LauncherMemory {
  std::uint64_t total_gb = 0;
  std::uint8_t max_gb = 0;
  std::uint8_t recommended_gb = 0;

  bool operator==(const LauncherMemory&) const = default;
};

// Total physical memory in bytes, or nothing when the system cannot tell.
using MemoryProbe = std::function<std::optional<std::uint64_t>()>;

// The memory rule for a machine with `total_bytes` of physical memory.
LauncherMemory memory_rule(std::uint64_t total_bytes);

Result<LauncherMemory> launcher_memory(const MemoryProbe& probe);
Result<void> check_memory_choice(std::uint8_t memory_gb, const MemoryProbe& probe);

// {"totalGb":..,"maxGb":..,"recommendedGb":..}
std::string serialize_launcher_memory(const LauncherMemory& memory);

}  // namespace qm::lib
