#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace qm::optional_mods {

// The mods of the release that the player may switch off. Written and read as their lower-case
// names; the order is the order of the settings screen.
enum class OptionalMod { kIris, kHorizons, kRain, kSkins, kSound, kWorldedit, kReplay };

std::string_view optional_mod_name(OptionalMod mod);

// Accepts exactly the seven names, letter case included.
Result<OptionalMod> read_optional_mod(const nlohmann::json& value);
Result<std::vector<OptionalMod>> read_optional_mods(const nlohmann::json& value);

// A JSON array of the names in list order (duplicates kept).
nlohmann::json serialize_optional_mod(const std::vector<OptionalMod>& mods);

struct OptionalModJar {
  OptionalMod mod;
  std::string file_name;  // as the release path writes it
};

// Which optional mod a release path is the jar of, if any: a ".jar" directly in the mods folder
// whose lower-cased name begins with one of the mod's prefixes.
std::optional<OptionalModJar> optional_mod_of_path(std::string_view release_path);

}  // namespace qm::optional_mods
