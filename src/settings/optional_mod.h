#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qm::settings {

// The mods of the release that the player may switch off. Written and read as their lower-case
// names; the order is the order of the settings screen.
enum class OptionalMod { kIris, kHorizons, kRain, kSkins, kSound, kWorldedit, kReplay };

inline constexpr std::size_t kOptionalModCount = 7;

std::string_view optional_mod_name(OptionalMod mod);

// Accepts exactly the seven names, letter case included.
Result<OptionalMod> read_optional_mod(const nlohmann::json& value);
Result<std::vector<OptionalMod>> read_optional_mods(const nlohmann::json& value);

// A JSON array of the names in list order (duplicates kept).
nlohmann::json serialize_optional_mod(const std::vector<OptionalMod>& mods);

}  // namespace qm::settings
