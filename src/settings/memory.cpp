/*
 * Turns the machine's physical memory into the range of game memory the launcher offers, checks a
 * player's choice against that range, and writes the range as JSON for the page. memory_rule is
 * the pure computation; launcher_memory feeds it the figure from SystemInfo, and
 * check_memory_choice builds on launcher_memory, so each check reads the machine's memory again.
 */
#include "settings/memory.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "common/json_write.h"
#include "settings/messages.h"

namespace qm::settings {

namespace {
constexpr std::uint64_t kGiB = 1ull << 30;
constexpr std::uint8_t kMinChoiceGb = 4;
constexpr std::uint64_t kMaxGameGb = 16;
}  // namespace

LauncherMemory memory_rule(std::uint64_t total_bytes) {
  // Rounds up to whole GiB: 15.8 GiB gives 16, and exactly 8 GiB stays 8.
  const std::uint64_t total_gb = total_bytes / kGiB + (total_bytes % kGiB != 0 ? 1 : 0);
  // The threshold is applied to the rounded figure: 12 GiB less a few MiB still counts as 12.
  const std::uint64_t reserve = total_gb >= 12 ? 4 : 2;
  // Saturates at zero, so a machine of 2 GiB or less has nothing available.
  const std::uint64_t available = total_gb > reserve ? total_gb - reserve : 0;
  // Worked examples: 16 GiB reserves 4 and leaves 12, so max 12 and recommended 6; 8 GiB leaves 6,
  // so max 6 and recommended 4; 4 GiB leaves 2, so max and recommended are 2; 32 GiB leaves 28,
  // capped to max 16.
  const auto max_gb = static_cast<std::uint8_t>(std::min(available, kMaxGameGb));
  const std::uint8_t recommended =
      available >= 8 ? 6 : std::min<std::uint8_t>(max_gb, kMinChoiceGb);
  return {.total_gb = total_gb, .max_gb = max_gb, .recommended_gb = recommended};
}

Result<LauncherMemory> launcher_memory(const platform::SystemInfo& system) {
  const OsResult<std::uint64_t> total = system.total_memory_bytes();
  // The OS error is dropped; the caller gets only the fixed text.
  if (!total) return fail(messages::kMemoryUnknown);
  return memory_rule(*total);
}

Result<void> check_memory_choice(std::uint8_t memory_gb, const platform::SystemInfo& system) {
  QM_TRY_ASSIGN(memory, launcher_memory(system));
  // The lower bound of 4 holds even when max_gb is below 4, so on such a machine no choice passes.
  if (memory_gb >= kMinChoiceGb && memory_gb <= memory.max_gb) return {};
  return fail(std::string(messages::kMemoryTooLowHead) + std::to_string(memory.max_gb) +
              std::string(messages::kMemoryTooLowTail));
}

std::string serialize_launcher_memory(const LauncherMemory& memory) {
  nlohmann::ordered_json out;
  out["totalGb"] = memory.total_gb;
  out["maxGb"] = memory.max_gb;
  out["recommendedGb"] = memory.recommended_gb;
  return dump_compact(out);
}

}  // namespace qm::settings
