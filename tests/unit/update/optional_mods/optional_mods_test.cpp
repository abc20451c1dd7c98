/*
 * Tests the optional mod helpers: matching a jar path to an optional mod, reading and writing the
 * mod names as JSON, parking switched-off jars under .quelmarin/disabled-mods and restoring them,
 * and reading installed versions from launch.json. The kJars table drives both the matching test
 * and the versions test, so each file name has one expected mod and one expected version. Disk
 * tests run in a folder named after the process id and the test, wiped before and after.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "update/optional_mods/messages.h"
#include "update/optional_mods/mods.h"
#include "update/optional_mods/optional_mod.h"

namespace qm::optional_mods {
namespace {

namespace fs = std::filesystem;

// mod is nullopt for a jar that is no optional mod, and version is nullopt when no version is read
// from its name.
struct JarCase {
  std::string file_name;
  std::optional<OptionalMod> mod;
  std::optional<std::string> version;  // from launch.json
};

// One table for the matching rule and the version rule, since launch.json lists the same names.
const JarCase kJars[] = {
    {"IrisVeil-1.0.jar", OptionalMod::kIris, std::nullopt},
    {"iris-neoforge-1.0.JAR", std::nullopt, std::nullopt},
    {"worldedit-mod-7.3.8.jar", OptionalMod::kWorldedit, "7.3.8"},
    {"skinlayers3d-neoforge-1.7.2-mc1.21.jar", OptionalMod::kSkins, "1.7.2"},
    {"particlerain-neoforge.jar", OptionalMod::kRain, std::nullopt},
    {"sound-physics-remastered-neoforge-1.21.1-1.4.8+beta.jar", OptionalMod::kSound, "1.4.8"},
    {"ReForgedPlayMod-1.21.1-0.3.14.jar", OptionalMod::kReplay, "0.3.14"},
    {"distanthorizons-2.3.2-b-1.21.1.jar", OptionalMod::kHorizons, "2.3.2"},
    {"sodium-0.6.jar", std::nullopt, std::nullopt},
};

TEST(OptionalModJar, MatchesByLowerCasedPrefixAndExactExtension) {
  for (const JarCase& c : kJars) {
    // The table's names all sit directly in the mods folder; file_name is the last component,
    // letter case kept.
    const auto jar = optional_mod_of_path("instances/alpha/mods/" + c.file_name);
    // "IrisVeil-1.0.jar" matches although its prefix differs in case, while
    // "iris-neoforge-1.0.JAR" does not, since only the prefix is compared lower-cased.
    ASSERT_EQ(jar.has_value(), c.mod.has_value()) << c.file_name;
    if (jar) {
      EXPECT_EQ(jar->mod, *c.mod) << c.file_name;
      EXPECT_EQ(jar->file_name, c.file_name);
    }
  }
  // A jar in a sub folder of mods is no optional mod even with a matching name.
  EXPECT_FALSE(optional_mod_of_path("instances/alpha/mods/sub/iris-neoforge-1.0.jar"));
}

TEST(OptionalModNames, ReadExactlyTheSevenNames) {
  // Repeated names are kept in their order, and writing them back gives the same array text.
  const auto read =
      settings::read_optional_mods(nlohmann::json::parse(R"(["iris","replay","iris"])"));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (std::vector{OptionalMod::kIris, OptionalMod::kReplay, OptionalMod::kIris}));
  EXPECT_EQ(settings::serialize_optional_mod(*read).dump(), R"(["iris","replay","iris"])");
  // Names match exactly, so "Iris" is unknown; the error lists all seven accepted names.
  EXPECT_EQ(settings::read_optional_mod("Iris").error(),
            "unknown variant `Iris`, expected one of `iris`, `horizons`, `rain`, `skins`, "
            "`sound`, `worldedit`, `replay`");
  // A number in place of a name, or an object in place of the list, gives a type error rather than
  // an unknown name.
  EXPECT_EQ(settings::read_optional_mod(3).error(), "invalid type: expected an optional mod name");
  EXPECT_EQ(settings::read_optional_mods(nlohmann::json::parse(R"({"iris":true})")).error(),
            "invalid type: expected a sequence");
}

class ModsOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("qm-mods-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "instances/alpha/mods");
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& relative, const std::string& content) {
    fs::create_directories((root_ / relative).parent_path());
    // Binary mode writes the bytes unchanged, so read() returns exactly what was written.
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }
  std::string read(const std::string& relative) {
    std::ifstream in(root_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root_;
};

TEST_F(ModsOnDisk, ParksSwitchedOffJarsAndBringsThemBack) {
  const std::vector<std::string> mods = {"instances/alpha/mods/iris-neoforge-1.8.jar",
                                         "instances/alpha/mods/sodium-0.6.jar",
                                         "instances/alpha/mods/worldedit-mod-7.3.8.jar"};
  // Each jar holds its own path as content, so after a move the content tells which file landed
  // where.
  for (const auto& path : mods) write(path, path);
  // kReplay matches no jar here, sodium is no optional mod and worldedit is not switched off, so
  // only the iris jar moves.
  const OptionalMod off[] = {OptionalMod::kIris, OptionalMod::kReplay};
  ASSERT_TRUE(disable_optional_mods(root_, mods, off, platform::system_file_operations()));
  EXPECT_FALSE(fs::exists(root_ / mods[0]));
  // The parked copy keeps the jar's file name only and its original content.
  EXPECT_EQ(read(".quelmarin/disabled-mods/iris-neoforge-1.8.jar"), mods[0]);
  EXPECT_TRUE(fs::exists(root_ / mods[2]));

  // Restoring moves the parked copy back to its mod path and leaves nothing in the park.
  ASSERT_TRUE(restore_disabled_mod(root_, mods[0], platform::system_file_operations()));
  EXPECT_EQ(read(mods[0]), mods[0]);
  EXPECT_FALSE(fs::exists(root_ / ".quelmarin/disabled-mods/iris-neoforge-1.8.jar"));
}

TEST_F(ModsOnDisk, DropsTheParkedCopyWhenTheReleaseHasTheFileAgain) {
  write("instances/alpha/mods/iris-neoforge-1.8.jar", "fresh");
  // When the release has already put a file back, the fresh one stays and the old parked copy is
  // deleted.
  write(".quelmarin/disabled-mods/iris-neoforge-1.8.jar", "old");
  ASSERT_TRUE(restore_disabled_mod(root_, "instances/alpha/mods/iris-neoforge-1.8.jar",
                                   platform::system_file_operations()));
  EXPECT_EQ(read("instances/alpha/mods/iris-neoforge-1.8.jar"), "fresh");
  EXPECT_FALSE(fs::exists(root_ / ".quelmarin/disabled-mods/iris-neoforge-1.8.jar"));
}

TEST_F(ModsOnDisk, EmptyListTouchesNothing) {
  const std::vector<std::string> mods = {"instances/alpha/mods/iris-neoforge-1.8.jar"};
  write(mods[0], "x");
  // With nothing switched off not even the .quelmarin folder is created.
  ASSERT_TRUE(disable_optional_mods(root_, mods, {}, platform::system_file_operations()));
  EXPECT_FALSE(fs::exists(root_ / ".quelmarin"));
  EXPECT_TRUE(fs::exists(root_ / mods[0]));
}

TEST_F(ModsOnDisk, VersionsComeFromTheLaunchManifest) {
  // A missing launch.json gives null, which differs from the empty object of an empty list.
  EXPECT_TRUE(installed_mod_versions(root_).is_null());  // no launch.json

  nlohmann::json manifest = {{"mods", nlohmann::json::array()}};
  for (const JarCase& c : kJars) {
    manifest["mods"].push_back({{"path", "instances/alpha/mods/" + c.file_name}});
  }
  // An entry whose path is no string is passed over without spoiling the rest of the manifest.
  manifest["mods"].push_back({{"path", 5}});
  // The iris version comes from this entry: "1.8.12+mc1.21.1" gives "1.8.12", while the table's
  // iris jar carries no version.
  manifest["mods"].push_back({{"path", "instances/alpha/mods/iris-neoforge-1.8.12+mc1.21.1.jar"}});
  write("launch.json", manifest.dump());
  nlohmann::json expected = nlohmann::json::object();
  for (const JarCase& c : kJars) {
    // Only jars with a version contribute, keyed by their optional_mod_name.
    if (c.version) expected[std::string(optional_mod_name(*c.mod))] = *c.version;
  }
  expected["iris"] = "1.8.12";
  EXPECT_EQ(installed_mod_versions(root_), expected);

  write("launch.json", R"({"mods":[]})");
  EXPECT_EQ(installed_mod_versions(root_), nlohmann::json::object());
  // Two hundred nested arrays are refused as unreadable, giving null rather than a partial result.
  const std::string too_deep = R"({"mods":)" + std::string(200, '[') + std::string(200, ']') + "}";
  for (const std::string& bad :
       {std::string(R"({"mods":{}})"), std::string("not json"), too_deep}) {
    write("launch.json", bad);
    EXPECT_TRUE(installed_mod_versions(root_).is_null()) << bad;
  }
  const std::string empty_mods = R"({"mods":[]})";
  // The file is padded to exactly 4194304 bytes (4 MiB) and still reads; one byte more gives null,
  // so the size limit is inclusive.
  write("launch.json", empty_mods + std::string(4194304 - empty_mods.size(), ' '));
  EXPECT_EQ(installed_mod_versions(root_), nlohmann::json::object());
  write("launch.json", empty_mods + std::string(4194305 - empty_mods.size(), ' '));
  EXPECT_TRUE(installed_mod_versions(root_).is_null());
}

}  // namespace
}  // namespace qm::optional_mods
