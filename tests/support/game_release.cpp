/*
 * Builds a small game release. launch_manifest lists the libraries, mods and one runtime artifact,
 * each with the SHA-256 of its contents. files() gives the matching set of files to publish, with
 * the manifest itself serialized as launch.json.
 */
#include "tests/support/game_release.h"

namespace qm::test::game_release {

nlohmann::ordered_json launch_manifest() {
  // Each sha256 is taken over the same text that files() writes to that path, so the two functions
  // must change together or the hashes stop matching.
  return {
      {"schemaVersion", 1},
      {"minecraftVersion", "1.21.1"},
      {"neoForgeVersion", "21.1.251"},
      {"mainClass", kMainClass},
      {"libraries",
       {{{"path", "libraries/a.jar"}, {"sha256", sha256_of(kLibraryA)}},
        {{"path", "libraries/b.jar"}, {"sha256", sha256_of("library B")}}}},
      {"mods",
       {{{"path", "instances/alpha/mods/core.jar"}, {"sha256", sha256_of("core")}},
        {{"path", "instances/alpha/mods/iris-neoforge-1.8.jar"}, {"sha256", sha256_of("iris")}}}},
      {"runtimeArtifacts",
       {{{"path", "runtime/java-21/lib/modules"}, {"sha256", sha256_of("modules")}}}},
      {"jvm", {"-cp", "${classpath}", "-DlibraryDirectory=${library_directory}"}},
      {"game",
       {"--username", "${auth_player_name}", "--uuid", "${auth_uuid}", "--gameDir",
        "${game_directory}", "--width", "854", "--height", "480"}},
      {"logging", "-Dlog4j.configurationFile=x.xml"}};
}

std::vector<ReleaseFile> files(const nlohmann::ordered_json& manifest, const std::string& java) {
  // The manifest ships as launch.json through dump(). The Java binary and the seeded config ship
  // alongside it but are not among the manifest's hashed entries.
  return {{"launch.json", manifest.dump()},
          {"runtime/java-21/bin/java", java},
          {"runtime/java-21/lib/modules", "modules"},
          {"libraries/a.jar", kLibraryA},
          {"libraries/b.jar", "library B"},
          {"instances/alpha/mods/core.jar", "core"},
          {"instances/alpha/mods/iris-neoforge-1.8.jar", "iris"},
          {"instances/alpha/config/game.toml", "fov = 70", "seed"}};
}

}  // namespace qm::test::game_release
