/*
 * Starts telemetry for launch attempts and remembers the last long session. `record_launch_click`
 * opens an attempt only under strict conditions, and `record_process_exit` closes it with an exit
 * event. A long enough attempt is stored in a single mutex-guarded slot shared by the whole
 * process, which `long_session` reads and `clear_long_session` empties.
 */
#include <mutex>

#include "common/uuid.h"
#include "device/credential.h"
#include "device/stored_device.h"
#include "network/backend.h"
#include "telemetry/launch_attempt.h"

namespace qm::telemetry {
namespace {

// Holds at most one attempt; each new long session overwrites the one before.
struct LongSessionSlot {
  std::mutex mutex;
  std::optional<LaunchAttempt> attempt;
};

LongSessionSlot& long_session_slot() {
  // Function-local static: built once, on first use, under the language's thread-safe
  // initialisation.
  static LongSessionSlot slot;
  return slot;
}

}  // namespace

std::optional<LaunchAttempt> record_launch_click(const TelemetryContext& context,
                                                 bool diagnostics_enabled, const Config& config,
                                                 platform::CredentialStore& credentials) {
  if (!diagnostics_enabled) return std::nullopt;
  // An unparseable base means no attempt and no event.
  Result<Url> base = network::parse_backend_base(config.backend_base);
  if (!base) return std::nullopt;
  // The serialized base both names the credential and must equal the stored endpoint.
  const std::string base_text = base->serialize();
  auto stored = device::load_device_credential(
      credentials, device::device_credential_target(base_text), platform::Prompt::kDeny);
  // A failed read and an absent credential are both treated as no attempt.
  if (!stored || !*stored) return std::nullopt;
  const device::StoredDevice& device = **stored;
  if (device.revoke_pending || device.endpoint != base_text) return std::nullopt;

  // The start time is monotonic, so the session length in `record_process_exit` does not depend on
  // wall-clock changes.
  LaunchAttempt attempt{random_uuid().to_string(), device.device_id,
                        context.clock->monotonic_now()};
  record_event(context, attempt, "LAUNCH_CLICK", "OK", 0);
  return attempt;
}

void record_process_exit(const TelemetryContext& context, const LaunchAttempt& attempt, bool waited,
                         std::int32_t exit_code) noexcept {
  // The exit code is recorded as the value only for "ABNORMAL"; the other two codes record 0.
  if (!waited) {
    record_event(context, attempt, "PROCESS_EXIT", "UNKNOWN", 0);
  } else if (exit_code == 0) {
    record_event(context, attempt, "PROCESS_EXIT", "OK", 0);
  } else {
    record_event(context, attempt, "PROCESS_EXIT", "ABNORMAL", exit_code);
  }
  // Recorded first, then the slot: its lock is never held together with the outbox's.
  if (context.clock->monotonic_now() - attempt.started < context.long_session) return;
  LongSessionSlot& slot = long_session_slot();
  std::lock_guard lock(slot.mutex);
  slot.attempt = attempt;
}

std::optional<LaunchAttempt> long_session() {
  LongSessionSlot& slot = long_session_slot();
  std::lock_guard lock(slot.mutex);
  return slot.attempt;
}

void clear_long_session() {
  LongSessionSlot& slot = long_session_slot();
  std::lock_guard lock(slot.mutex);
  slot.attempt.reset();
}

}  // namespace qm::telemetry
