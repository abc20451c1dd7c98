// The launch manifest and the arguments made from it: the window size is always the forced one,
// and every argument that can be written to Java's argument file reads back from its quoted line
// as the same argument.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/launch_arguments.h"
#include "game/manifest.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Reads one quoted argument-file line as Java's launcher does: inside double quotes a backslash
// takes the next character as it is.
std::optional<std::string> unquote(std::string_view line) {
  if (line.size() < 2 || line.front() != '"' || line.back() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i + 1 < line.size(); ++i) {
    char c = line[i];
    if (c == '"') return std::nullopt;
    if (c == '\\') {
      if (i + 2 >= line.size()) return std::nullopt;
      c = line[++i];
    }
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto manifest = qm::game::read_launch_manifest(qm::fuzz::as_text(data, size));
  if (!manifest) return 0;

  static const qm::game::Placeholders table = qm::game::launch_placeholders({
      .classpath = "/data/libraries/a.jar:/data/libraries/b c.jar",
      .library_directory = "/data/libraries",
      .natives_directory = "/data/natives",
      .game_directory = "/data/game",
      .assets_root = "/data/assets",
      .launcher_version = "0.1.23",
      .player_name = "ps0123456789abcd",
  });
  const auto arguments = qm::game::build_java_arguments(
      *manifest, table,
      {.attempt_id = "attempt", .tls_host = "play.example", .width = 1920, .height = 1080});
  if (!arguments) return 0;
  QM_FUZZ_CHECK(arguments->size() >= 4 && (*arguments)[arguments->size() - 1] == "1080" &&
                (*arguments)[arguments->size() - 3] == "1920");
  for (const std::string& argument : *arguments) {
    const auto line = qm::game::quote_argfile_argument(argument);
    if (!line) {
      QM_FUZZ_CHECK(argument.find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos);
      continue;
    }
    QM_FUZZ_CHECK(line->find_first_of(std::string_view("\0\n\r", 3)) == std::string::npos);
    QM_FUZZ_CHECK(unquote(*line) == argument);
  }
  return 0;
}
