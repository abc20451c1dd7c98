/*
 * Maps optional mods to and from their JSON names through one table indexed by the enum value, so
 * the table's order must match the enum's. The readers accept only an exact string from the table,
 * and the list reader stops at its first bad element.
 */
#include "settings/optional_mod.h"

#include <array>
#include <string>

#include "settings/messages.h"

namespace qm::settings {
namespace {

// In the order of the enum.
constexpr std::array<std::string_view, kOptionalModCount> kNames = {
    "iris", "horizons", "rain", "skins", "sound", "worldedit", "replay"};

}  // namespace

std::string_view optional_mod_name(OptionalMod mod) {
  // No bounds check: the index is valid only while mod is one of the enum's values.
  return kNames[static_cast<std::size_t>(mod)];
}

Result<OptionalMod> read_optional_mod(const nlohmann::json& value) {
  if (!value.is_string()) return fail(messages::kNotAModName);
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (text == kNames[i]) return static_cast<OptionalMod>(i);
  }
  // The refusal lists every accepted name, e.g. "unknown variant `Iris`, expected one of `iris`,
  // `horizons`, …, `replay`".
  std::string expected;
  for (std::string_view name : kNames) {
    expected += (expected.empty() ? "`" : ", `") + std::string(name) + "`";
  }
  return fail(std::string(messages::kUnknownModHead) + text +
              std::string(messages::kUnknownModMiddle) + expected);
}

Result<std::vector<OptionalMod>> read_optional_mods(const nlohmann::json& value) {
  if (!value.is_array()) return fail(messages::kNotAModList);
  std::vector<OptionalMod> mods;
  for (const nlohmann::json& element : value) {
    // The first bad element fails the whole list; no partial list is returned.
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

}  // namespace qm::settings
