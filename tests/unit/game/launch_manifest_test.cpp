/*
 * Checks read_launch_manifest, which accepts a manifest either as a JSON object with named keys or
 * as a ten-element positional array, and gives equal results for both. The cases fix which
 * repeats, number forms, artifact shapes and trailing text are accepted.
 */
#include <gtest/gtest.h>

#include "game/manifest.h"

namespace qm::game {
namespace {

const std::string kSha = std::string(64, 'a');

// Builds the object form; the arguments inject a trailing key list, the schema number and the mods
// value.
std::string manifest_object(const std::string& extra = "", const std::string& schema = "1",
                            const std::string& mods = R"([{"path":"m.jar","sha256":"x"}])") {
  return R"({"schemaVersion":)" + schema +
         R"(,"minecraftVersion":"1.21.1","neoForgeVersion":"21.1.251","mainClass":"M",)"
         R"("libraries":[{"path":"libraries/a.jar","sha256":"s"}],"mods":)" +
         mods + R"(,"runtimeArtifacts":[],"jvm":["-cp","${classpath}"],"game":[],"logging":"")" +
         extra + "}";
}

TEST(LaunchManifest, ReadsTheObjectAndArrayFormsAlike) {
  const auto object = read_launch_manifest(manifest_object());
  ASSERT_TRUE(object) << object.error();
  EXPECT_EQ(object->libraries, (std::vector<Artifact>{{"libraries/a.jar", "s"}}));
  // The positional form lists the fields in a fixed order, and an artifact may be a [path, digest]
  // pair.
  const auto array = read_launch_manifest(
      R"( [1,"1.21.1","21.1.251","M",[["libraries/a.jar","s"]],[{"path":"m.jar","sha256":"x"}],)"
      R"([],["-cp","${classpath}"],[],""])");
  ASSERT_TRUE(array) << array.error();
  // Both forms must yield equal manifests, not just both succeed.
  EXPECT_EQ(*array, *object);
}

TEST(LaunchManifest, AcceptsAndRefusesDocuments) {
  // Unknown keys may repeat and nest, but known keys, including artifact keys, may not.
  // schemaVersion must be an integer from 0 to 4294967295. Each mod needs both fields. Text after
  // the document, a missing field, a wrong element count, a non-string logging entry and a bare
  // string are all refused.
  const std::pair<std::string, bool> cases[] = {
      {manifest_object(R"(,"extra":{"deep":[1,2]},"other":1,"other":2)"), true},
      {manifest_object("", "4294967295"), true},
      {"\n\t" + manifest_object(), true},
      {manifest_object(R"(,"mods":[])"), false},  // a known key twice
      {manifest_object("", "1.0"), false},
      {manifest_object("", "-1"), false},
      {manifest_object("", "4294967296"), false},
      {manifest_object("", "1", R"("m.jar")"), false},
      {manifest_object("", "1", R"([{"path":"m.jar"}])"), false},
      {manifest_object("", "1", R"([{"path":"m.jar","sha256":"x","sha256":"y"}])"), false},
      {manifest_object("", "1", R"([["m.jar","x"]])"), true},
      {manifest_object() + " {}", false},
      {R"({"schemaVersion":1})", false},
      {R"([1,"1.21.1","21.1.251","M",[],[],[],[],[]])", false},
      // a known artifact key twice, in the positional form
      {R"([1,"1.21.1","21.1.251","M",[],[{"path":"m.jar","sha256":"x","sha256":"y"}],)"
       R"([],[],[],""])",
       false},
      {R"([1,"1.21.1","21.1.251","M",[],[],[],[],[],"",""])", false},
      {"\"manifest\"", false},
  };
  for (const auto& [text, accepted] : cases) {
    EXPECT_EQ(read_launch_manifest(text).has_value(), accepted) << text;
  }
}

}  // namespace
}  // namespace qm::game
