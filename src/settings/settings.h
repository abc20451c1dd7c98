#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/environment.h"
#include "platform/system_info.h"
#include "settings/optional_mod.h"

namespace qm::settings {

// The player's launcher settings, kept in "launcher-settings.json" in the data root. There is no
// copy in memory: every reader sees the last completed save.
struct Settings {
  std::vector<OptionalMod> disabled_mods;
  std::uint8_t memory_gb = 4;
  std::uint16_t width = 1280;
  std::uint16_t height = 720;
  bool hide_after_launch = false;
  bool auto_start = true;
  bool diagnostics_enabled = true;

  bool operator==(const Settings&) const = default;
};

inline constexpr char kSettingsFileName[] = "launcher-settings.json";

std::vector<OptionalMod> default_disabled_mods();
Settings default_settings();

// Reads a settings record (the file's content or the page's argument): unknown, repeated,
// missing required keys and wrong types are refused. Does not apply the range rules.
Result<Settings> read_settings(const nlohmann::json& value);
// Compact JSON with the keys in their declared order; the file's form and the command's reply.
std::string serialize_settings(const Settings& settings);
nlohmann::ordered_json settings_json(const Settings& settings);

// memoryGb within 4..16 and one of the three window sizes.
bool settings_in_range(const Settings& settings);

// What loading and saving need from the machine.
struct SettingsContext {
  const platform::Environment& env;
  const platform::SystemInfo& system;
};

// The defaults when there is no file (nothing is written then).
Result<Settings> load_settings(const platform::Environment& env);
Result<void> save_settings(const Settings& settings, const SettingsContext& context);

}  // namespace qm::settings
