#include <cstdio>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "common/json_write.h"
#include "common/uuid.h"
#include "platform/atomic_write.h"
#include "platform/file_metadata.h"
#include "platform/file_operations.h"
#include "platform/regular_file.h"
#include "telemetry/launch_attempt.h"

namespace qm::telemetry {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxEntries = 256;
constexpr std::uint64_t kMaxElapsedMs = 604800000;  // 7 days
constexpr std::time_t kStaleTempSeconds = 3600;

// Serialises every writer of this process; the upload worker only ever reads finished files.
std::mutex& outbox_mutex() {
  static std::mutex mutex;
  return mutex;
}

constexpr std::size_t kStaleTemporariesPerEvent = 16;

// A temporary file left by a crash or a failed rename would count against the limit for ever.
// Writers hold the lock for milliseconds, so one an hour old is nobody's.
bool is_stale_temporary(const fs::path& path, std::time_t now) {
  if (path.extension() != ".tmp") return false;
  auto metadata = platform::file_metadata(path.string());
  if (!metadata || !*metadata || (*metadata)->kind != platform::FileKind::kRegular) return false;
  return now - (*metadata)->modified.seconds >= kStaleTempSeconds;
}

// Every entry counts, whatever its name or kind; counting stops at the limit so a flooded
// folder costs no more than a full one. Stale temporaries met on the way are removed and not
// counted, a few per event only: the walk never looks at more than the limit plus that many
// entries, so recording costs the same with a hundred thousand leftovers in the folder.
std::optional<std::size_t> count_entries(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return std::nullopt;
  const std::time_t now = std::time(nullptr);
  std::size_t count = 0;
  std::size_t removed = 0;
  for (fs::directory_iterator end; it != end && count < kMaxEntries;) {
    if (removed < kStaleTemporariesPerEvent && is_stale_temporary(it->path(), now) &&
        platform::remove_file(it->path().string())) {
      ++removed;
    } else {
      ++count;
    }
    it.increment(error);
    if (error) return std::nullopt;
  }
  return count;
}

std::string padded_ms(std::uint64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(ms));
  return text;
}

std::uint64_t elapsed_ms(const Clock& clock, const LaunchAttempt& attempt) {
  const auto elapsed = clock.monotonic_now() - attempt.started;
  if (elapsed.count() <= 0) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return std::min<std::uint64_t>(static_cast<std::uint64_t>(ms), kMaxElapsedMs);
}

std::string envelope_text(const TelemetryContext& context, const LaunchAttempt& attempt,
                          const std::string& id, std::string_view type, std::string_view code,
                          std::int64_t value) {
  nlohmann::ordered_json event;
  event["id"] = id;
  event["attemptId"] = attempt.attempt_id;
  event["type"] = std::string(type);
  event["code"] = std::string(code);
  event["value"] = value;
  event["elapsedMs"] = elapsed_ms(*context.clock, attempt);
  event["occurredAtMs"] = now_ms(*context.clock);
  event["version"] = context.version;
  nlohmann::ordered_json envelope;
  envelope["deviceId"] = attempt.device_id;
  envelope["event"] = std::move(event);
  return dump_compact(envelope);
}

void write_event(const TelemetryContext& context, const LaunchAttempt& attempt,
                 std::string_view type, std::string_view code, std::int64_t value) {
  Result<fs::path> folder = telemetry_outbox_dir(context);
  if (!folder) return;
  std::lock_guard lock(outbox_mutex());
  if (!context.files->make_directories(*folder)) return;
  std::optional<std::size_t> entries = count_entries(*folder);
  if (!entries || *entries >= kMaxEntries) return;

  const std::string id = random_uuid().to_string();
  const std::string bytes = envelope_text(context, attempt, id, type, code, value);
  const fs::path final_path = *folder / (padded_ms(now_ms(*context.clock)) + "-" + id + ".json");
  // Not flushed: a lost event costs nothing. A temporary file left after a failure would never
  // be uploaded, only take a place in the outbox, so it is removed.
  (void)platform::atomic_write(*context.files, final_path, bytes,
                               {.temp_name = id + ".tmp", .flush = false, .mode = 0600});
}

}  // namespace

std::uint64_t now_ms(const Clock& clock) {
  const std::int64_t ms = clock.now_unix_ms();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

Result<fs::path> telemetry_outbox_dir(const TelemetryContext& context) {
  QM_TRY_ASSIGN(root, context.data_root());
  return root / ".telemetry-outbox";
}

void record_event(const TelemetryContext& context, const LaunchAttempt& attempt,
                  std::string_view type, std::string_view code, std::int64_t value) noexcept {
  try {
    write_event(context, attempt, type, code, value);
  } catch (...) {  // NOLINT(bugprone-empty-catch): telemetry must not throw into its caller
    // Telemetry never fails its caller, not even on an exhausted heap.
  }
}

}  // namespace qm::telemetry
