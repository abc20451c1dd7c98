#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qm::game {

// A file the launch needs, as "launch.json" names it.
struct Artifact {
  std::string path;    // release path
  std::string sha256;  // as the release states it
  bool operator==(const Artifact&) const = default;
};

// "launch.json": how to start this release of the game.
struct Manifest {
  std::uint32_t schema_version = 0;
  std::string minecraft_version;
  std::string neoforge_version;
  std::string main_class;
  std::vector<Artifact> libraries;
  std::vector<Artifact> mods;
  std::vector<Artifact> runtime_artifacts;
  std::vector<std::string> jvm;
  std::vector<std::string> game;
  std::string logging;
  bool operator==(const Manifest&) const = default;
};

// Reads the whole document: an object with all ten keys (unknown keys ignored, a known key
// repeated refused) or the array of the ten values; the same for each Artifact. Checks no value.
// The error wording is for logs, never for the player.
Result<Manifest> read_launch_manifest(std::string_view bytes);

}  // namespace qm::game
