#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json_value.h"
#include "common/result.h"

namespace qm {

// The mods a player may switch off, in their declared order. Written and read as their exact
// lower-case names.
enum class OptionalMod { kIris, kHorizons, kRain, kSkins, kSound, kWorldedit, kReplay };

inline constexpr std::array<OptionalMod, 7> kAllOptionalMods = {
    OptionalMod::kIris,  OptionalMod::kHorizons,  OptionalMod::kRain,  OptionalMod::kSkins,
    OptionalMod::kSound, OptionalMod::kWorldedit, OptionalMod::kReplay};

std::string_view optional_mod_name(OptionalMod mod);
// Exactly one of the seven names, case included.
std::optional<OptionalMod> parse_optional_mod(std::string_view name);

// A list as a JSON array of names, in list order.
nlohmann::ordered_json serialize_optional_mods(const std::vector<OptionalMod>& mods);

template <>
struct JsonRead<OptionalMod> {
  static Result<OptionalMod> read(const nlohmann::json& value);
};

}  // namespace qm
