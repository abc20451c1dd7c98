#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/guarded.h"

namespace qm::update {

// Progress of the game-file update; the page polls it. One per process, shared by handle with
// every thread that writes it.
struct UpdateStatus {
  std::string phase;  // "", "CHECKING", "DOWNLOADING", "VERIFYING", "APPLYING", "READY", "FAILED"
  std::optional<std::string> version;
  std::uint64_t checked_files = 0;
  std::uint64_t total_files = 0;
  std::uint64_t completed_files = 0;
  std::uint64_t changed_files = 0;
  std::uint64_t downloaded_bytes = 0;
  std::uint64_t total_bytes = 0;
  std::string message;
  std::uint64_t cached_files = 0;
  std::uint64_t verified_bytes = 0;

  bool operator==(const UpdateStatus&) const = default;
};

// The record behind its own lock. A change takes no other lock meanwhile.
using UpdateStatusHandle = Guarded<UpdateStatus>;

using SharedUpdateStatus = std::shared_ptr<UpdateStatusHandle>;

inline constexpr std::string_view kPhaseChecking = "CHECKING";
inline constexpr std::string_view kPhaseDownloading = "DOWNLOADING";
inline constexpr std::string_view kPhaseVerifying = "VERIFYING";
inline constexpr std::string_view kPhaseApplying = "APPLYING";
inline constexpr std::string_view kPhaseReady = "READY";
inline constexpr std::string_view kPhaseFailed = "FAILED";

// Replaces phase and message, nothing else.
void set_update_phase(UpdateStatusHandle& status, std::string_view phase, std::string_view message);

// Compact JSON with the eleven keys in their declared order; `version` null when absent.
std::string serialize_update_status(const UpdateStatus& status);

}  // namespace qm::update
