#include "telemetry/upload.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "common/uuid.h"
#include "device/credential.h"
#include "device/device_request.h"
#include "device/stored_device.h"
#include "network/backend.h"
#include "platform/file_metadata.h"
#include "platform/regular_file.h"
#include "settings/settings.h"
#include "telemetry/event.h"

namespace qm::telemetry {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFilesPerPass = 256;
constexpr std::uint64_t kMaxFileBytes = 4096;
constexpr std::uint64_t kMaxAgeMs = 604800000;  // 7 days
constexpr std::size_t kBatchSize = 32;

struct Batched {
  fs::path path;
  Event event;
};

bool settles(long status) {
  return status == 200 || status == 400 || status == 401 || status == 403 || status == 409;
}

// Whether the pass may go on; false ends it.
bool diagnostics_on(const TelemetryServices& services) {
  Result<settings::Settings> loaded = settings::load_settings(*services.env);
  return loaded && loaded->diagnostics_enabled;
}

// The ".json" entries of the outbox in byte order of their names, which is the order in which
// the events were finished; none when the folder cannot be listed.
std::optional<std::vector<fs::path>> outbox_events(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  std::vector<fs::path> paths;
  while (std::optional<fs::path> path = next_outbox_file(entries)) paths.push_back(*path);
  std::sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().native() < b.filename().native();
  });
  return paths;
}

// The approved device the events go out for: stored for exactly this base, not awaiting its
// revocation. Never asks to unlock the keyring: the worker runs every few seconds.
std::optional<device::StoredDevice> approved_device(const TelemetryServices& services,
                                                    const std::string& base_text) {
  auto stored = device::load_device_credential(
      *services.credentials, device::device_credential_target(base_text), platform::Prompt::kDeny);
  if (!stored || !*stored) return std::nullopt;
  device::StoredDevice& device = **stored;
  if (device.revoke_pending || device.endpoint != base_text) return std::nullopt;
  // The id becomes a path segment of the request; a stored record edited into "../x" must not
  // send the device's secret to another endpoint.
  if (!parse_uuid(device.device_id)) return std::nullopt;
  return std::move(device);
}

void discard(const fs::path& path) { (void)platform::remove_file(path.string()); }

// Walks the oldest files: deletes the ones that can never be sent and gathers this device's
// events. None when the pass must end without sending.
std::optional<std::vector<Batched>> gather(const std::vector<fs::path>& paths,
                                           const std::string& device_id, std::uint64_t now) {
  std::vector<Batched> batch;
  const std::size_t walk = std::min(paths.size(), kFilesPerPass);
  for (std::size_t i = 0; i < walk && batch.size() < kBatchSize; ++i) {
    const fs::path& path = paths[i];
    auto metadata = platform::file_metadata(path.string());
    if (!metadata || !*metadata) return std::nullopt;  // vanished or unreadable: next pass
    // A link is passed over and never deleted: what it points at is not the outbox's. Anything
    // else is examined as itself, so its size here is the size a read would see.
    if ((*metadata)->kind == platform::FileKind::kSymlink) continue;
    if ((*metadata)->size > kMaxFileBytes) {
      discard(path);
      continue;
    }
    // Fails for a FIFO, a device node or a folder named like an event without waiting on it.
    auto bytes = platform::read_regular_file(path.string(), kMaxFileBytes);
    if (!bytes) continue;
    Result<Envelope> envelope = parse_envelope(*bytes);
    if (!envelope) {
      discard(path);
      continue;
    }
    const std::uint64_t occurred = envelope->event.occurred_at_ms;
    const std::uint64_t age = now > occurred ? now - occurred : 0;
    if (age > kMaxAgeMs) {
      discard(path);
      continue;
    }
    if (envelope->device_id != device_id) continue;
    batch.push_back({path, std::move(envelope->event)});
  }
  return batch;
}

void upload_pass(const TelemetryServices& services) {
  if (!diagnostics_on(services)) return;
  Result<Url> base = network::parse_backend_base(services.config->backend_base);
  if (!base) return;
  const std::string base_text = base->serialize();
  // The folder is listed before the keyring is asked: an empty outbox, the usual case, then
  // costs no D-Bus round trip every few seconds. Nothing has changed by then either way.
  Result<fs::path> folder = telemetry_outbox_dir(services.context);
  if (!folder) return;
  std::optional<std::vector<fs::path>> paths = outbox_events(*folder);
  if (!paths || paths->empty()) return;
  std::optional<device::StoredDevice> device = approved_device(services, base_text);
  if (!device) return;

  std::optional<std::vector<Batched>> batch =
      gather(*paths, device->device_id, now_ms(*services.context.clock));
  if (!batch || batch->empty()) return;

  nlohmann::json events = nlohmann::json::array();
  for (const Batched& item : *batch) events.push_back(event_json(item.event));
  auto reply = device::send_device_request(*services.config, *base, "POST",
                                           telemetry_path(device->device_id), device->secret,
                                           nlohmann::json{{"events", std::move(events)}});
  if (!reply || !settles(reply->status)) return;
  for (const Batched& item : *batch) discard(item.path);
}

}  // namespace

std::string telemetry_path(std::string_view device_id) {
  return "/api/auth/devices/" + std::string(device_id) + "/telemetry";
}

std::optional<fs::path> next_outbox_file(fs::directory_iterator& entries) {
  const fs::directory_iterator end;
  while (entries != end) {
    fs::path path = entries->path();
    std::error_code error;
    entries.increment(error);
    if (error) entries = end;  // the rest of the listing cannot be had
    if (path.extension() == ".json") return path;
  }
  return std::nullopt;
}

void upload_telemetry_batch(const TelemetryServices& services) noexcept {
  try {
    upload_pass(services);
  } catch (...) {  // NOLINT(bugprone-empty-catch): the worker thread must not end on a throw
    // Nothing is reported; the next pass starts over from the folder.
  }
}

void telemetry_worker(const TelemetryServices& services, Sleeper& sleeper,
                      std::chrono::milliseconds period) {
  for (;;) {
    upload_telemetry_batch(services);
    sleeper.sleep_for(period);
  }
}

void start_telemetry_worker(const TelemetryServices& services, std::chrono::milliseconds period) {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return;
  try {
    std::thread([services, period] {
      telemetry_worker(services, thread_sleeper(), period);
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

}  // namespace qm::telemetry
