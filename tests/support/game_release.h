#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/update/test_release.h"

// A small game release that really launches: its Java is the fake game, its launch manifest
// names every file it ships.
namespace qm::test::game_release {

inline const std::string kLibraryA = "library A";
inline const std::string kMainClass = "cpw.mods.bootstraplauncher.BootstrapLauncher";

// The launch manifest (launch.json) in its object form.
nlohmann::ordered_json launch_manifest();

// The release's files: `manifest` as launch.json, `java` as the runtime's Java, the libraries,
// the mods (Iris among them) and one seeded config file.
std::vector<ReleaseFile> files(const nlohmann::ordered_json& manifest, const std::string& java);

}  // namespace qm::test::game_release
