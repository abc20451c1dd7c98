/*
 * Turns the shared update status into the page's form: phase names as strings, phase changes made
 * under the record's lock, and the whole record as compact JSON.
 */
#include "update/base/status.h"

#include <nlohmann/json.hpp>

#include "common/json_write.h"

namespace qm::update {

std::string_view to_string(UpdatePhase phase) {
  switch (phase) {
    case UpdatePhase::kNone:
      return "";
    case UpdatePhase::kChecking:
      return "CHECKING";
    case UpdatePhase::kDownloading:
      return "DOWNLOADING";
    case UpdatePhase::kVerifying:
      return "VERIFYING";
    case UpdatePhase::kApplying:
      return "APPLYING";
    case UpdatePhase::kReady:
      return "READY";
    case UpdatePhase::kFailed:
      return "FAILED";
  }
  // Reached only by a value outside the listed enumerators, such as one cast from a raw byte; it
  // reads the same as kNone.
  return "";
}

void set_update_phase(UpdateStatusHandle& status, UpdatePhase phase, std::string_view message) {
  // Phase and message change in one locked update, so a reader of the record never sees a new
  // phase paired with the previous message.
  status.update([&](UpdateStatus& s) {
    s.phase = phase;
    s.message = message;
  });
}

std::string serialize_update_status(const UpdateStatus& status) {
  nlohmann::ordered_json out;
  out["phase"] = to_string(status.phase);
  out["version"] = status.version ? nlohmann::ordered_json(*status.version) : nullptr;
  out["checkedFiles"] = status.checked_files;
  out["totalFiles"] = status.total_files;
  out["completedFiles"] = status.completed_files;
  out["changedFiles"] = status.changed_files;
  out["downloadedBytes"] = status.downloaded_bytes;
  out["totalBytes"] = status.total_bytes;
  out["message"] = status.message;
  out["cachedFiles"] = status.cached_files;
  out["verifiedBytes"] = status.verified_bytes;
  return dump_compact(out);
}

}  // namespace qm::update
