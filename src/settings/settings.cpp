#include "settings/settings.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "common/json.h"
#include "common/json_record.h"
#include "common/json_write.h"
#include "common/uuid.h"
#include "platform/atomic_write.h"
#include "platform/file.h"
#include "platform/file_operations.h"
#include "settings/data_root.h"
#include "settings/memory.h"
#include "settings/messages.h"

namespace qm::settings {

namespace {

constexpr std::string_view kFields[] = {
    "disabledMods", "memoryGb",          "width", "height", "hideAfterLaunch",
    "autoStart",    "diagnosticsEnabled"};
constexpr RecordShape kSettingsShape{"struct Settings", kFields};

// The file is a handful of bytes; anything much larger is not ours.
constexpr std::size_t kMaxFileBytes = std::size_t{64} * 1024;

std::string settings_path(const std::string& root) { return root + "/" + kSettingsFileName; }

bool make_folders(const std::string& path) {
  std::error_code error;
  return platform::system_file_operations().make_directories(path) &&
         std::filesystem::is_directory(path, error);
}

}  // namespace

std::vector<OptionalMod> default_disabled_mods() {
  return {OptionalMod::kIris, OptionalMod::kHorizons, OptionalMod::kReplay};
}

Settings default_settings() {
  Settings settings;
  settings.disabled_mods = default_disabled_mods();
  return settings;
}

Result<Settings> read_settings(const nlohmann::json& value) {
  RecordReader r(value, kSettingsShape);
  // Absent means the defaults; null or anything else that is not a list of names is refused.
  std::vector<OptionalMod> disabled_mods = default_disabled_mods();
  if (r.find("disabledMods") != nullptr) {
    disabled_mods = r.get_with("disabledMods", read_optional_mods);
  }
  Settings settings{
      .disabled_mods = std::move(disabled_mods),
      .memory_gb = r.get<std::uint8_t>("memoryGb"),
      .width = r.get<std::uint16_t>("width"),
      .height = r.get<std::uint16_t>("height"),
      .hide_after_launch = r.get<bool>("hideAfterLaunch"),
      .auto_start = r.get_or<bool>("autoStart", true),
      .diagnostics_enabled = r.get_or<bool>("diagnosticsEnabled", true),
  };
  return r.finish(std::move(settings));
}

nlohmann::ordered_json settings_json(const Settings& settings) {
  nlohmann::ordered_json out;
  out["disabledMods"] = serialize_optional_mod(settings.disabled_mods);
  out["memoryGb"] = settings.memory_gb;
  out["width"] = settings.width;
  out["height"] = settings.height;
  out["hideAfterLaunch"] = settings.hide_after_launch;
  out["autoStart"] = settings.auto_start;
  out["diagnosticsEnabled"] = settings.diagnostics_enabled;
  return out;
}

std::string serialize_settings(const Settings& settings) {
  return dump_compact(settings_json(settings));
}

bool settings_in_range(const Settings& settings) {
  const bool memory_ok = settings.memory_gb >= 4 && settings.memory_gb <= 16;
  const auto size = std::pair(settings.width, settings.height);
  const bool size_ok = size == std::pair<std::uint16_t, std::uint16_t>(1280, 720) ||
                       size == std::pair<std::uint16_t, std::uint16_t>(1600, 900) ||
                       size == std::pair<std::uint16_t, std::uint16_t>(1920, 1080);
  return memory_ok && size_ok;
}

Result<Settings> load_settings(const platform::Environment& env) {
  QM_TRY_ASSIGN(root, data_root(env));
  auto text = platform::read_file(settings_path(root), kMaxFileBytes);
  if (!text) return fail(messages::kSettingsOpenFailed);
  if (!*text) return default_settings();
  Result<nlohmann::json> value = parse_json(**text);
  if (!value) return fail(messages::kSettingsReadFailed);
  Result<Settings> settings = read_settings(*value);
  if (!settings) return fail(messages::kSettingsReadFailed);
  // The memory rule is not applied here: a file saved on a bigger machine still loads.
  if (!settings_in_range(*settings)) return fail(messages::kInvalidGameParameters);
  return settings;
}

Result<void> save_settings(const Settings& settings, const SettingsContext& context) {
  if (!settings_in_range(settings)) return fail(messages::kInvalidGameParameters);
  QM_TRY(check_memory_choice(settings.memory_gb, context.system));
  QM_TRY_ASSIGN(root, data_root(context.env));
  if (!make_folders(root)) return fail(messages::kSettingsFolderFailed);

  // The temporary file is flushed before the rename: otherwise a crash right after a save can
  // leave an empty settings file, and every later start would fail to read it. A failed save
  // removes its temporary file and leaves the previous settings untouched.
  const platform::AtomicWriteOptions options{
      .temp_name = "launcher-settings-" + random_uuid().to_string() + ".tmp",
      .flush = true,
      .remove_temp_on_failure = true,
  };
  auto written = platform::atomic_write(settings_path(root), serialize_settings(settings), options);
  if (written) return {};
  switch (written.error().step) {
    case platform::WriteStep::kRename:
      return fail(messages::kSettingsApplyFailed);
    case platform::WriteStep::kSyncFolder:
      return {};  // the new settings are in place; only their durability is uncertain
    default:
      return fail(messages::kSettingsSaveFailed);
  }
}

}  // namespace qm::settings
