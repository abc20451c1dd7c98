#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/optional_mod.h"

namespace qm::optional_mods {

using settings::OptionalMod;

struct OptionalModJar {
  OptionalMod mod;
  std::string file_name;  // as the release path writes it
};

// Which optional mod a release path is the jar of, if any: a ".jar" directly in the mods folder
// whose lower-cased name begins with one of the mod's prefixes.
std::optional<OptionalModJar> optional_mod_of_path(std::string_view release_path);

}  // namespace qm::optional_mods
