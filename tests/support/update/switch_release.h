#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/update/fake_release_backend.h"

namespace qm::test {

// Two releases whose switch does every kind of change: files replaced (the Java runtime among
// them), one kept, one added, one made obsolete, and a seed in folders that do not exist yet.
// The order of the new release puts folders to make right after the first replacement, so a disk
// without free inodes stops the apply half-way through the switch.
inline const std::vector<ReleaseFile> kSwitchFrom = {
    {"launch.json", "old launch"},
    {"libraries/a.jar", "old a"},
    {"libraries/b.jar", "old b"},
    {"libraries/same.jar", "same"},
    {"runtime/java-21/bin/java", "old java"},
    {"versions/obsolete.json", "obsolete"},
};
inline const std::vector<ReleaseFile> kSwitchTo = {
    {"launch.json", "new launch"},          {"instances/alpha/config/seed.toml", "seed", "seed"},
    {"libraries/a.jar", "new a"},           {"libraries/b.jar", "new b"},
    {"libraries/same.jar", "same"},         {"runtime/java-21/bin/java", "new java"},
    {"versions/added/added.json", "added"},
};

inline std::map<std::string, std::string> tree_of(const std::vector<ReleaseFile>& files) {
  std::map<std::string, std::string> tree;
  for (const ReleaseFile& file : files) tree[file.path] = file.content;
  return tree;
}

// The files under "runtime/java-21/" that someone may not execute: the launch needs none.
inline std::vector<std::string> runtime_files_not_executable(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  constexpr fs::perms kExecutable =
      fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  std::vector<std::string> out;
  const fs::path runtime = root / "runtime/java-21";
  if (!fs::exists(runtime)) return out;
  for (const auto& item : fs::recursive_directory_iterator(runtime)) {
    if (!item.is_regular_file()) continue;
    if ((item.status().permissions() & kExecutable) != kExecutable) {
      out.push_back(fs::relative(item.path(), root).string());
    }
  }
  return out;
}

}  // namespace qm::test
