#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "game/manifest.h"
#include "platform/environment.h"
#include "settings/optional_mod.h"
#include "settings/settings.h"

namespace qm::game {

// Places under the data root.
inline constexpr char kLaunchManifest[] = "launch.json";
inline constexpr char kJavaRuntime[] = "runtime/java-21/bin/java";
inline constexpr char kGameDirectory[] = "instances/alpha";
inline constexpr char kNativesDirectory[] = "natives/neoforge-21.1.251";
inline constexpr char kLogsDirectory[] = "logs";

// What a launch is worked out from; all of it is known once the launch manifest is read.
struct LaunchInputs {
  const Manifest* manifest = nullptr;
  std::filesystem::path data_root;
  settings::Settings settings;
  std::string join_name;
  std::string launcher_version;
  std::optional<std::string> attempt_id;  // only when the launch has a telemetry attempt
  std::string tls_host;
  std::uint16_t tls_port = 25565;
  std::string stamp;  // names this launch's argument file and game log
  const platform::Environment* env = nullptr;
};

// Everything the launch will verify, write and start, before any of it happens.
struct LaunchPlan {
  // Verified first and asked for its version before any other file is checked.
  std::filesystem::path java;
  // The libraries, mods and runtime artifacts, in the manifest's order, each with its digest.
  std::vector<Artifact> verified_files;
  std::filesystem::path natives_directory;
  std::filesystem::path logs_directory;
  std::filesystem::path argument_file;
  std::vector<std::string> arguments;  // the argument file's lines, unquoted
  std::filesystem::path log_path;
  std::vector<std::string> command;      // argv of the game process; command[0] is `java`
  std::vector<std::string> environment;  // the game's whole environment
  std::filesystem::path working_directory;
  // The manifest's mod paths, and the optional mods switched off among them.
  std::vector<std::string> mod_paths;
  std::vector<settings::OptionalMod> disabled_mods;
};

// A path as the game reads it in its UTF-8 argument file.
std::string path_text(const std::filesystem::path& path);

// The launcher's environment without the variables that would let anyone inject JVM options or
// a class path into the game; when it selects no UTF-8 locale, with LC_ALL=C.UTF-8 in its place.
std::vector<std::string> game_environment(const platform::Environment& env);

// Writes and starts nothing. Fails with the player's text when the class path or an argument cannot
// be handed to Java.
Result<LaunchPlan> plan_launch(const LaunchInputs& inputs);

}  // namespace qm::game
