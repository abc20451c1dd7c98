/*
 * Reads and writes the player's presence on/off choice in a small JSON file in the data root.
 * Reading caps the file size and parses it as a one-field record; saving writes one of two fixed
 * texts atomically and then calls the wake function the caller passes, so the worker can see the
 * new choice without waiting out its pause.
 */
#include "presence_ipc/preference.h"

#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

#include "common/json.h"
#include "common/json_record.h"
#include "common/uuid.h"
#include "platform/atomic_write.h"
#include "platform/file.h"
#include "platform/file_operations.h"
#include "presence_ipc/messages.h"

namespace qm::presence_ipc {
namespace {

inline constexpr std::string_view kPreferenceFields[] = {"enabled"};
// Positional, so an array holding one bool is read like the object with "enabled".
inline constexpr RecordShape kPreferenceShape{"struct Preference", kPreferenceFields,
                                              /*positional=*/true};
// Far more than {"enabled":false} needs, so a huge file is refused without being held whole.
constexpr std::size_t kMaxPreferenceBytes = std::size_t{64} * 1024;

Result<bool> read_preference(std::string_view text) {
  QM_TRY_ASSIGN(value, parse_json(text));
  RecordReader reader(value, kPreferenceShape);
  bool enabled = reader.get<bool>("enabled");
  return reader.finish(enabled);
}

}  // namespace

Result<bool> discord_presence_enabled(const Result<std::filesystem::path>& data_root) {
  if (!data_root) return fail(data_root.error());
  auto text = platform::read_file((*data_root / kPreferenceFile).string(), kMaxPreferenceBytes);
  if (!text) return fail(messages::kPreferenceUnreadable);
  // The read succeeded but found no file, so presence defaults to on.
  if (!*text) return true;
  auto enabled = read_preference(**text);
  if (!enabled) return fail(messages::kPreferenceUnreadable);
  return *enabled;
}

Result<void> save_discord_presence(const Result<std::filesystem::path>& data_root, bool enabled,
                                   const std::function<void()>& wake) {
  if (!data_root) return fail(data_root.error());
  // The data root is created first so that a save works even before anything else has made it.
  if (!platform::system_file_operations().make_directories(*data_root)) {
    return fail(messages::kPreferenceNotSaved);
  }
  platform::AtomicWriteOptions options;
  // A new temporary name for every save, so two saves never write the same temporary file.
  options.temp_name = "discord-presence-" + random_uuid().to_string() + ".next";
  options.flush = true;
  options.remove_temp_on_failure = true;
  // Only these two exact texts are ever written.
  const std::string bytes = enabled ? R"({"enabled":true})" : R"({"enabled":false})";
  auto written = platform::atomic_write((*data_root / kPreferenceFile).string(), bytes, options);
  // Once renamed the choice is in place; a folder that cannot be synced only weakens its
  // durability, so the save still counts.
  if (!written && written.error().step != platform::WriteStep::kSyncFolder) {
    return fail(messages::kPreferenceNotSaved);
  }
  if (wake) wake();
  return {};
}

}  // namespace qm::presence_ipc
