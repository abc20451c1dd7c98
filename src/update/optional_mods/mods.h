#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/file_operations.h"
#include "update/optional_mods/optional_mod.h"

namespace qm::optional_mods {

// Before the game starts: moves the jars of the switched-off mods among `mod_paths` (the release
// paths of the launch manifest's mods) into ".quelmarin/disabled-mods", replacing a parked file
// of the same name. An empty `disabled` list touches nothing. Every move goes through `files`.
Result<void> disable_optional_mods(const std::filesystem::path& data_root,
                                   std::span<const std::string> mod_paths,
                                   std::span<const OptionalMod> disabled,
                                   platform::FileOperations& files);

// Before the update verifies: brings one parked jar back to `release_path`, or drops the parked
// copy when the release already has a file there. Paths that are no optional-mod jar are ignored.
Result<void> restore_disabled_mod(const std::filesystem::path& data_root,
                                  std::string_view release_path, platform::FileOperations& files);

// The versions of the installed optional mods, cut from the jar names that "launch.json" lists,
// as an object from mod name to version; null when the launch manifest cannot be read.
nlohmann::json installed_mod_versions(const std::filesystem::path& data_root);

}  // namespace qm::optional_mods
