#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"
#include "platform/system_info.h"

namespace qm::settings {

// What the game may be given, derived from the machine's physical memory.
struct LauncherMemory {
  std::uint64_t total_gb = 0;
  std::uint8_t max_gb = 0;
  std::uint8_t recommended_gb = 0;

  bool operator==(const LauncherMemory&) const = default;
};

// The memory rule for a machine with `total_bytes` of physical memory.
LauncherMemory memory_rule(std::uint64_t total_bytes);

// Both compute the rule afresh from the machine's memory on every call.
Result<LauncherMemory> launcher_memory(const platform::SystemInfo& system);
Result<void> check_memory_choice(std::uint8_t memory_gb, const platform::SystemInfo& system);

// {"totalGb":..,"maxGb":..,"recommendedGb":..}
std::string serialize_launcher_memory(const LauncherMemory& memory);

}  // namespace qm::settings
