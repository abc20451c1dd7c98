#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "game/manifest.h"

namespace qm::game {

// Java on Linux separates class-path entries with ":"; a ";" would be read as part of a name.
inline constexpr char kClasspathSeparator[] = ":";

// The placeholders of the manifest's arguments, in the order they are replaced.
using Placeholders = std::vector<std::pair<std::string, std::string>>;

struct PlaceholderValues {
  std::string classpath;
  std::string library_directory;
  std::string natives_directory;
  std::string game_directory;
  std::string assets_root;
  std::string launcher_version;
  std::string player_name;
};

// The 17 entries, the player's offline UUID included.
Placeholders launch_placeholders(const PlaceholderValues& values);

// Replaces every "${name}" of the table, entry by entry in table order. Refuses a leftover "${",
// "tlauncher" in any letter case and a leading "-javaagent" with "Unsupported/local third-party
// launch metadata".
Result<std::string> expand_launch_placeholders(std::string_view text, const Placeholders& table);

// The argument as one line of a Java argument file: in double quotes with "\" and '"' escaped.
// NUL, line feed and carriage return cannot be written: "Некорректный launch argument".
Result<std::string> quote_argfile_argument(std::string_view text);

// What the Java argument list is made of besides the manifest.
struct JavaArgumentInput {
  unsigned memory_gb = 4;
  std::optional<std::string> attempt_id;  // only when the launch has a telemetry attempt
  bool diagnostics_enabled = true;
  std::string tls_host;
  std::uint16_t tls_port = 25565;
  unsigned width = 1280;
  unsigned height = 720;
};

// The arguments handed to the game through the argument file, in their fixed order, with the
// window size forced to the settings'.
Result<std::vector<std::string>> build_java_arguments(const Manifest& manifest,
                                                      const Placeholders& table,
                                                      const JavaArgumentInput& input);

// Removes every "--width" and "--height" with the value after it, then appends the given size.
void force_window_size(std::vector<std::string>& arguments, unsigned width, unsigned height);

}  // namespace qm::game
