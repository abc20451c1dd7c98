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
enum class UpdatePhase : std::uint8_t {
  kNone,  // before the first run
  kChecking,
  kDownloading,
  kVerifying,
  kApplying,
  kReady,
  kFailed,
};

// The phase as the page reads it: "" for kNone, else "CHECKING", "DOWNLOADING",
// "VERIFYING", "APPLYING", "READY" or "FAILED".
std::string_view to_string(UpdatePhase phase);

struct UpdateStatus {
  UpdatePhase phase = UpdatePhase::kNone;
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

// Replaces phase and message, nothing else.
void set_update_phase(UpdateStatusHandle& status, UpdatePhase phase, std::string_view message);

// Compact JSON with the eleven keys in their declared order; `version` null when absent.
std::string serialize_update_status(const UpdateStatus& status);

}  // namespace qm::update
