/*
 * Maps each OptionalMod to its lower-case name by the enum's value and back by trying every mod in
 * kAllOptionalMods, so JSON writing and reading share one name list.
 */
#include "lib/optional_mod.h"

#include <string>

namespace qm {

namespace {
// Index i holds the name of the enumerator with value i, so this order must match the enum's
// declaration order.
constexpr std::array<std::string_view, 7> kNames = {"iris",  "horizons",  "rain",  "skins",
                                                     "sound", "worldedit", "replay"};
}  // namespace

std::string_view optional_mod_name(OptionalMod mod) {
  return kNames[static_cast<std::size_t>(mod)];
}

std::optional<OptionalMod> parse_optional_mod(std::string_view name) {
  for (OptionalMod mod : kAllOptionalMods) {
    if (optional_mod_name(mod) == name) return mod;
  }
  return std::nullopt;
}

nlohmann::ordered_json serialize_optional_mods(const std::vector<OptionalMod>& mods) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (OptionalMod mod : mods) out.push_back(std::string(optional_mod_name(mod)));
  return out;
}

Result<OptionalMod> JsonRead<OptionalMod>::read(const nlohmann::json& value) {
  QM_TRY_ASSIGN(name, read_string(value));
  if (auto mod = parse_optional_mod(name)) return *mod;
  // Comparison is case-sensitive, so "Iris" fails with "unknown variant `Iris`".
  return fail("unknown variant `" + name + "`");
}

}  // namespace qm
