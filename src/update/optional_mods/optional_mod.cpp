/*
 * Works out which optional mod a release path is the jar of: the path must name a ".jar" directly
 * inside the alpha instance's mods folder, and its lower-cased file name is compared with each
 * mod's fixed name prefixes. Table rows are tried in order, and the first prefix that matches
 * decides the mod.
 */
#include "update/optional_mods/optional_mod.h"

#include <array>

#include "update/base/release_path.h"

namespace qm::optional_mods {
namespace {

constexpr std::string_view kModsFolder = "instances/alpha/mods/";

struct ModPrefixes {
  OptionalMod mod;
  std::array<std::string_view, 2> prefixes;  // the second may be empty
};

// The first matching row wins.
constexpr std::array<ModPrefixes, settings::kOptionalModCount> kRows = {{
    {OptionalMod::kIris, {"iris-neoforge-", "irisveil-"}},
    {OptionalMod::kHorizons, {"distanthorizons-", ""}},
    {OptionalMod::kRain, {"particlerain-", ""}},
    {OptionalMod::kSkins, {"skinlayers3d-neoforge-", ""}},
    {OptionalMod::kSound, {"sound-physics-remastered-neoforge-", ""}},
    {OptionalMod::kWorldedit, {"worldedit-mod-", ""}},
    {OptionalMod::kReplay, {"reforgedplaymod-", ""}},
}};

}  // namespace

std::optional<OptionalModJar> optional_mod_of_path(std::string_view release_path) {
  if (release_path.size() <= 20 || !release_path.starts_with(kModsFolder)) return std::nullopt;
  const std::string_view file_name = release_path.substr(kModsFolder.size());
  // A name with a slash or backslash lies in a subfolder, so it is no optional-mod jar.
  if (file_name.find_first_of("/\\") != std::string_view::npos) return std::nullopt;
  if (file_name.size() < 4 || !file_name.ends_with(".jar")) return std::nullopt;
  // Only the matching is case-folded; the returned name keeps the path's own case, so
  // "Iris-NeoForge-1.8.jar" matches the Iris row and comes back unchanged.
  const std::string lower = update::ascii_lower(file_name);
  for (const ModPrefixes& row : kRows) {
    for (std::string_view prefix : row.prefixes) {
      // Empty second prefixes are skipped, because an empty prefix would match every jar.
      if (!prefix.empty() && lower.starts_with(prefix)) {
        return OptionalModJar{row.mod, std::string(file_name)};
      }
    }
  }
  return std::nullopt;
}

}  // namespace qm::optional_mods
