#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "telemetry/services.h"

namespace qm::telemetry {

// How often the worker empties the outbox in the shipped program.
inline constexpr std::chrono::milliseconds kUploadPeriod{5000};

// "/api/auth/devices/{deviceId}/telemetry".
std::string telemetry_path(std::string_view device_id);

// The next entry of the listing whose extension is exactly "json"; entries that cannot be read
// are passed over. None at the end of the listing or when the listing breaks off.
std::optional<std::filesystem::path> next_outbox_file(std::filesystem::directory_iterator& entries);

// One upload pass: with diagnostics on and an approved device of this backend, sends at most 32
// of the oldest events of that device and deletes them once the backend settled them; on the way
// deletes what can never be sent (oversize, unreadable as an event, older than 7 days). Reports
// nothing and never throws.
void upload_telemetry_batch(const TelemetryServices& services) noexcept;

// The worker's body: a pass, then `period` of sleep, for ever.
void telemetry_worker(const TelemetryServices& services, Sleeper& sleeper,
                      std::chrono::milliseconds period);

// Starts the worker on a thread of its own the first time it is called in the process; later
// calls do nothing. The thread is never stopped. When the system refuses the thread the process
// ends with "failed to spawn thread".
void start_telemetry_worker(const TelemetryServices& services, std::chrono::milliseconds period);

}  // namespace qm::telemetry
