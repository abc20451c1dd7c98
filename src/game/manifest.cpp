#include "game/manifest.h"

#include <nlohmann/json.hpp>
#include <set>

#include "common/json.h"
#include "common/json_record.h"

namespace qm::game {
namespace {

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
constexpr RecordSpec kManifestSpec{"struct Manifest", kManifestFields, true, UnknownKeys::skip};
constexpr std::string_view kArtifactFields[] = {"path", "sha256"};
constexpr RecordSpec kArtifactSpec{"struct Artifact", kArtifactFields, true, UnknownKeys::skip};

bool is_field(std::span<const std::string_view> fields, std::string_view key) {
  for (std::string_view field : fields) {
    if (field == key) return true;
  }
  return false;
}

// Finds a known key given twice in the manifest object or in an artifact object. A repeated
// unknown key is ignored like any unknown key, so the check cannot be the reader's blanket rule.
class RepeatedKnownKey final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool found = false;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    frames_.push_back({true, kind_of_new(), {}, {}});
    return true;
  }
  bool key(string_t& key) override {
    Frame& frame = frames_.back();
    frame.key = key;
    std::span<const std::string_view> known;
    if (frame.kind == Kind::kManifest) known = kManifestFields;
    if (frame.kind == Kind::kArtifact) known = kArtifactFields;
    if (!is_field(known, key)) return true;
    if (!frame.seen.insert(key).second) found = true;
    return !found;
  }
  bool end_object() override {
    frames_.pop_back();
    return value();
  }
  bool start_array(std::size_t) override {
    frames_.push_back({false, kind_of_new(), {}, {}});
    return true;
  }
  bool end_array() override {
    frames_.pop_back();
    return value();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Kind { kOther, kManifest, kArtifactList, kArtifact };
  struct Frame {
    bool object;
    Kind kind;
    std::set<std::string> seen;
    std::string key;
  };

  // What a new object or array at the current place is.
  Kind kind_of_new() const {
    if (frames_.empty()) return Kind::kManifest;
    const Frame& parent = frames_.back();
    if (parent.kind == Kind::kManifest) {
      const std::string_view key =
          parent.object ? std::string_view(parent.key)
                        : kManifestFields[std::min<std::size_t>(parent.seen.size(), 9)];
      if (key == "libraries" || key == "mods" || key == "runtimeArtifacts") {
        return Kind::kArtifactList;
      }
      return Kind::kOther;
    }
    if (parent.kind == Kind::kArtifactList) return Kind::kArtifact;
    return Kind::kOther;
  }
  // Counts positional values of the manifest array so nested lists know their field.
  bool value() {
    if (!frames_.empty() && !frames_.back().object && frames_.back().kind == Kind::kManifest) {
      frames_.back().seen.insert(std::to_string(frames_.back().seen.size()));
    }
    return true;
  }

  std::vector<Frame> frames_;
};

Result<Artifact> read_artifact(const nlohmann::json& value) {
  RecordReader r(value, kArtifactSpec);
  Artifact artifact{r.get<std::string>("path"), r.get<std::string>("sha256")};
  return r.finish(std::move(artifact));
}

Result<std::vector<std::string>> read_strings(const nlohmann::json& value) {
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
  QM_TRY_ASSIGN(value, parse_json(bytes, {.duplicates = DuplicateKeys::last_wins}));
  RepeatedKnownKey repeated;
  nlohmann::json::sax_parse(bytes, &repeated);
  if (repeated.found) return fail("duplicate field");

  RecordReader r(value, kManifestSpec);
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
