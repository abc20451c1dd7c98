/*
 * Maps each optional mod to its JSON name and to the jar files that belong to it, all from the
 * single table kRows. Names are read and written by exact match. optional_mod_of_path recognizes a
 * mod's jar by a lower-cased file-name prefix, directly inside the alpha instance's mods folder.
 */
#include "optional_mods/optional_mod.h"

#include <array>

#include "update/release_path.h"

namespace qm::optional_mods {
namespace {

constexpr std::string_view kModsFolder = "instances/alpha/mods/";

struct ModRow {
  OptionalMod mod;
  std::string_view name;
  std::array<std::string_view, 2> prefixes;  // the second may be empty
};

// The first matching row wins.
constexpr std::array<ModRow, 7> kRows = {{
    {OptionalMod::kIris, "iris", {"iris-neoforge-", "irisveil-"}},
    {OptionalMod::kHorizons, "horizons", {"distanthorizons-", ""}},
    {OptionalMod::kRain, "rain", {"particlerain-", ""}},
    {OptionalMod::kSkins, "skins", {"skinlayers3d-neoforge-", ""}},
    {OptionalMod::kSound, "sound", {"sound-physics-remastered-neoforge-", ""}},
    {OptionalMod::kWorldedit, "worldedit", {"worldedit-mod-", ""}},
    {OptionalMod::kReplay, "replay", {"reforgedplaymod-", ""}},
}};

}  // namespace

std::string_view optional_mod_name(OptionalMod mod) {
  // Indexes the table by the enum's value, so kRows must list the mods in the enum's order, with
  // row i holding enumerator i.
  return kRows[static_cast<std::size_t>(mod)].name;
}

Result<OptionalMod> read_optional_mod(const nlohmann::json& value) {
  if (!value.is_string()) return fail("invalid type: expected an optional mod name");
  const auto& text = value.get_ref<const std::string&>();
  for (const ModRow& row : kRows) {
    if (text == row.name) return row.mod;
  }
  // The error lists every accepted name in table order, e.g. "unknown variant `Iris`, expected one
  // of `iris`, `horizons`, …".
  std::string expected;
  for (const ModRow& row : kRows) {
    expected += (expected.empty() ? "`" : ", `") + std::string(row.name) + "`";
  }
  return fail("unknown variant `" + text + "`, expected one of " + expected);
}

Result<std::vector<OptionalMod>> read_optional_mods(const nlohmann::json& value) {
  if (!value.is_array()) return fail("invalid type: expected a sequence");
  std::vector<OptionalMod> mods;
  for (const nlohmann::json& element : value) {
    // The first element that is not a known name fails the whole list, and no partial list is
    // returned. Duplicates are kept.
    QM_TRY_ASSIGN(mod, read_optional_mod(element));
    mods.push_back(mod);
  }
  return mods;
}

nlohmann::json serialize_optional_mod(const std::vector<OptionalMod>& mods) {
  nlohmann::json out = nlohmann::json::array();
  for (OptionalMod mod : mods) out.push_back(std::string(optional_mod_name(mod)));
  return out;
}

std::optional<OptionalModJar> optional_mod_of_path(std::string_view release_path) {
  if (release_path.size() <= 20 || !release_path.starts_with(kModsFolder)) return std::nullopt;
  const std::string_view file_name = release_path.substr(kModsFolder.size());
  // A '/' or '\\' after the folder means a subfolder, and nothing in a subfolder counts as a mod
  // jar.
  if (file_name.find_first_of("/\\") != std::string_view::npos) return std::nullopt;
  // The ".jar" test is case-sensitive, but the prefix test is not. "Iris-NeoForge-1.jar" matches
  // kIris, while "iris-neoforge-1.JAR" matches nothing.
  if (file_name.size() < 4 || !file_name.ends_with(".jar")) return std::nullopt;
  const std::string lower = update::ascii_lower(file_name);
  for (const ModRow& row : kRows) {
    for (std::string_view prefix : row.prefixes) {
      // Empty second prefixes are skipped, since every name starts with "". The first row and
      // prefix that match win, e.g. "irisveil-2.jar" gives kIris.
      if (!prefix.empty() && lower.starts_with(prefix)) {
        // The returned name keeps its original letter case.
        return OptionalModJar{row.mod, std::string(file_name)};
      }
    }
  }
  return std::nullopt;
}

}  // namespace qm::optional_mods
