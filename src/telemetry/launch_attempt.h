#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/config.h"
#include "common/result.h"
#include "platform/credential_store.h"
#include "platform/file_operations.h"

namespace qm::telemetry {

// The telemetry context of one press of the launch command.
struct LaunchAttempt {
  std::string attempt_id;  // random version-4 UUID, hyphenated lower case
  std::string device_id;   // of the stored device credential at the click
  std::chrono::steady_clock::time_point started;

  bool operator==(const LaunchAttempt&) const = default;
};

// Where and when events are recorded.
struct TelemetryContext {
  std::function<Result<std::filesystem::path>()> data_root;
  const Clock* clock = &system_clock();
  std::string version;                     // the launcher's version, written into every event
  std::chrono::seconds long_session{600};  // a session at least this long may be surveyed
  platform::FileOperations* files = &platform::system_file_operations();  // writes the outbox
};

// Unix time in whole milliseconds; 0 when the clock is before 1970.
std::uint64_t now_ms(const Clock& clock);

// The outbox ".telemetry-outbox" in the data root; fails only when the data root does.
Result<std::filesystem::path> telemetry_outbox_dir(const TelemetryContext& context);

// Records one event of the attempt as a file in the outbox. Never fails the caller: every
// problem drops the event silently.
void record_event(const TelemetryContext& context, const LaunchAttempt& attempt,
                  std::string_view type, std::string_view code, std::int64_t value) noexcept;

// A new attempt when diagnostics are on and an approved device credential of the backend is
// stored (not awaiting revocation, stored for exactly this base); records "LAUNCH_CLICK" for it.
// Never asks to unlock the keyring: it runs on the main thread.
std::optional<LaunchAttempt> record_launch_click(const TelemetryContext& context,
                                                 bool diagnostics_enabled, const Config& config,
                                                 platform::CredentialStore& credentials);

// Records "PROCESS_EXIT" ("OK", "ABNORMAL" with the code, or "UNKNOWN" when the wait failed) and
// keeps the attempt as the last long session when the context's long session (600 s) or more
// passed since its click.
void record_process_exit(const TelemetryContext& context, const LaunchAttempt& attempt, bool waited,
                         std::int32_t exit_code) noexcept;

// The attempt of the last game session that lasted 600 s or more, kept in memory only.
std::optional<LaunchAttempt> long_session();
void clear_long_session();

}  // namespace qm::telemetry
