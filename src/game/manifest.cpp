/*
 * Parses "launch.json" into a Manifest and refuses a repeated known key through the repeated-key
 * rule handed to parse_json. RecordReader reads each field by the shapes declared here, artifacts
 * through read_artifact and string lists through read_strings. Its finish step decides whether the
 * built value or an error is returned.
 */
#include "game/manifest.h"

#include <nlohmann/json.hpp>

#include "common/json.h"
#include "common/json_record.h"

namespace qm::game {
namespace {

// The order is part of the format: in the array form of the manifest, element i fills field i, and
// manifest_field relies on this.
constexpr std::string_view kManifestFields[] = {"schemaVersion",
                                                "minecraftVersion",
                                                "neoForgeVersion",
                                                "mainClass",
                                                "libraries",
                                                "mods",
                                                "runtimeArtifacts",
                                                "jvm",
                                                "game",
                                                "logging"};
constexpr RecordShape kManifestShape{"struct Manifest", kManifestFields, true, UnknownKeys::skip};
constexpr std::string_view kArtifactFields[] = {"path", "sha256"};
constexpr RecordShape kArtifactShape{"struct Artifact", kArtifactFields, true, UnknownKeys::skip};

bool is_field(std::span<const std::string_view> fields, std::string_view key) {
  for (std::string_view field : fields) {
    if (field == key) return true;
  }
  return false;
}

// The manifest field a member of the top object or an element of the top array fills.
std::string_view manifest_field(const JsonStep& step) {
  if (!step.in_array) return step.key;
  // An index past the ten fields gives an empty name, which matches no artifact list.
  return step.index < std::size(kManifestFields) ? kManifestFields[step.index] : std::string_view();
}

// A known key given twice in the manifest object or in an artifact object is refused. A repeated
// unknown key keeps its last value and is skipped like any unknown key.
bool may_repeat(std::span<const JsonStep> path, std::string_view key) {
  // An empty path is the top object, where only the ten manifest keys may not repeat.
  if (path.empty()) return !is_field(kManifestFields, key);
  // Depth 2 is an artifact object: path[0] names the list and path[1] the element. Example: a
  // second "sha256" in libraries[3] is refused, but a second "note" there is not.
  if (path.size() != 2) return true;
  const std::string_view list = manifest_field(path[0]);
  const bool in_artifact = list == "libraries" || list == "mods" || list == "runtimeArtifacts";
  return !in_artifact || !is_field(kArtifactFields, key);
}

Result<Artifact> read_artifact(const nlohmann::json& value) {
  RecordReader r(value, kArtifactShape);
  Artifact artifact{r.get<std::string>("path"), r.get<std::string>("sha256")};
  return r.finish(std::move(artifact));
}

Result<std::vector<std::string>> read_strings(const nlohmann::json& value) {
  // Any non-array value, an object included, is refused, and the first item read_string rejects
  // fails the whole list.
  if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
  std::vector<std::string> out;
  for (const nlohmann::json& item : value) {
    QM_TRY_ASSIGN(text, read_string(item));
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace

Result<Manifest> read_launch_manifest(std::string_view bytes) {
  QM_TRY_ASSIGN(value, parse_json(bytes, {.repeated_key_rule = may_repeat}));

  RecordReader r(value, kManifestShape);
  // The manifest is built from every field and then handed to r.finish, which decides whether it
  // or an error is returned.
  Manifest manifest{
      .schema_version = r.get<std::uint32_t>("schemaVersion"),
      .minecraft_version = r.get<std::string>("minecraftVersion"),
      .neoforge_version = r.get<std::string>("neoForgeVersion"),
      .main_class = r.get<std::string>("mainClass"),
      .libraries = r.list("libraries", read_artifact),
      .mods = r.list("mods", read_artifact),
      .runtime_artifacts = r.list("runtimeArtifacts", read_artifact),
      .jvm = r.get_with("jvm", read_strings),
      .game = r.get_with("game", read_strings),
      .logging = r.get<std::string>("logging"),
  };
  return r.finish(std::move(manifest));
}

}  // namespace qm::game
