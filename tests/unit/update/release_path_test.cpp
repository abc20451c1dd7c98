/*
 * Tests the release path rules: is_allowed_release_path decides per entry mode whether a relative
 * path may appear in a release, and resolve_managed_path joins a path to the launcher root after
 * refusing unsafe shapes, a missing or linked root and links on any existing component. The
 * allow-list cases form one table checked case by case; each resolve test works in a fresh folder
 * named after the process id and the test.
 */
#include "update/base/release_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "update/base/messages.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;

struct PathCase {
  std::string path;
  std::string mode;
  bool allowed;
};

TEST(ReleasePathRules, AllowListByMode) {
  // "libraries/" is 10 characters, so 210 more make 220, the longest path accepted; 221 is
  // refused.
  const std::string at_limit = "libraries/" + std::string(210, 'a');
  // The cases show that top-level names are matched with their letter case, mods only accepts .jar
  // files directly in mods, seeds only live under config or defaultconfigs, and reserved device
  // names are refused in any case while con1 and com0 pass. Trailing spaces or dots, control
  // characters, colons, backslashes, NUL, non-ASCII bytes, empty, absolute, doubled-slash and
  // dot-segment paths are all refused.
  const PathCase cases[] = {
      {"launch.json", "managed", true},
      {"launch.json", "seed", false},
      {"instances/alpha/config/a.toml", "seed", true},
      {"instances/alpha/defaultconfigs/b.toml", "seed", true},
      {"instances/alpha/config/a.toml", "managed", false},
      {"instances/alpha/mods/sodium.jar", "managed", true},
      {"instances/alpha/mods/sub/sodium.jar", "managed", false},
      {"instances/alpha/mods/sodium.JAR", "managed", false},
      {"instances/alpha/mods/sodium.zip", "managed", false},
      {"Instances/alpha/mods/sodium.jar", "managed", false},
      {"instances/alpha/resourcepacks/PelvanServerQuests/pack.mcmeta", "managed", true},
      {"instances/alpha/resourcepacks/pelvanserverquests/pack.mcmeta", "managed", false},
      {"runtime/java-21/bin/java", "managed", true},
      {"versions/1.21.1/1.21.1.json", "managed", true},
      {"assets/objects/ab/abcdef", "managed", true},
      {"libraries/a.jar", "other", false},
      {"libraries/Logs/a.jar", "managed", false},
      {"libraries/saves/a.jar", "managed", false},
      {"libraries/.git/config", "managed", false},
      {"libraries/.QUELMARIN/x", "managed", false},
      {"libraries/a.bak", "managed", false},
      {"libraries/a.BAK", "managed", false},
      {"libraries/myFingerPrint.jar", "managed", false},
      {"libraries/CON.txt", "managed", false},
      {"libraries/lpt9", "managed", false},
      {"libraries/con1.txt", "managed", true},
      {"libraries/com0.jar", "managed", true},
      {"libraries/a.b.jar", "managed", true},
      {"libraries/a.jar ", "managed", false},
      {"libraries/a.", "managed", false},
      {"libraries/a*b.jar", "managed", false},
      {"libraries/a|b.jar", "managed", false},
      {"libraries/a\tb.jar", "managed", false},
      {"libraries/a:b.jar", "managed", false},
      {"libraries\\a.jar", "managed", false},
      {std::string("libraries/a\0b.jar", 17), "managed", false},
      {"libraries/é.jar", "managed", false},
      {at_limit, "managed", true},
      {at_limit + "a", "managed", false},
      {"libraries/", "managed", false},
      {"/libraries/a.jar", "managed", false},
      {"libraries//a.jar", "managed", false},
      {"libraries/./a.jar", "managed", false},
      {"libraries/../launch.json", "managed", false},
      {"", "managed", false},
  };
  // Guards the length arithmetic above, so the boundary cases keep testing the real limit.
  ASSERT_EQ(at_limit.size(), 220u);
  for (const PathCase& c : cases) {
    // Printing path and mode names the failing case, since the table has many near-identical
    // entries.
    EXPECT_EQ(is_allowed_release_path(c.path, c.mode), c.allowed) << c.path << " as " << c.mode;
  }
}

class ResolveManagedPath : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() /
            ("qm-resolve-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    root_ = base_ / "root";
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path base_;
  fs::path root_;
};

TEST_F(ResolveManagedPath, JoinsPathsThatNeedNotExist) {
  // Neither libraries nor x exists, yet the joined path is returned.
  EXPECT_EQ(resolve_managed_path(root_, "libraries/x/a.jar").value(), root_ / "libraries/x/a.jar");
  // Shape and links are its concern, not the allow-list.
  EXPECT_EQ(resolve_managed_path(root_, ".quelmarin/receipt.json").value(),
            root_ / ".quelmarin/receipt.json");
}

TEST_F(ResolveManagedPath, RefusesUnsafeShapes) {
  // Each path is refused with one text, kUnsafeUpdatePath: empty, doubled slash, dot segments,
  // trailing slash, absolute, colon and backslash.
  for (const char* path : {"", "a//b", "a/./b", "../x", "a/..", "a/", "/a", "a:b", "a\\b"}) {
    EXPECT_EQ(resolve_managed_path(root_, path).error(), messages::kUnsafeUpdatePath) << path;
  }
}

TEST_F(ResolveManagedPath, RefusesMissingOrLinkedRoot) {
  // A missing root gives kRootUnavailable; a root that is itself a link to a valid folder gives
  // kRootIsLink.
  EXPECT_EQ(resolve_managed_path(base_ / "missing", "launch.json").error(),
            messages::kRootUnavailable);
  fs::create_directory_symlink(root_, base_ / "link");
  EXPECT_EQ(resolve_managed_path(base_ / "link", "launch.json").error(), messages::kRootIsLink);
}

TEST_F(ResolveManagedPath, RefusesLinksAnywhereInThePath) {
  fs::create_directories(base_ / "elsewhere");
  // The link sits on a folder component and the rest of the path does not exist, yet the link is
  // still found.
  fs::create_directory_symlink(base_ / "elsewhere", root_ / "libraries");
  EXPECT_EQ(resolve_managed_path(root_, "libraries/missing/a.jar").error(),
            messages::kLinkInManagedPath);

  fs::create_directories(root_ / "versions");
  // A link at the last component is refused even though its target is a folder.
  fs::create_symlink(base_ / "elsewhere", root_ / "versions/file.json");
  EXPECT_EQ(resolve_managed_path(root_, "versions/file.json").error(),
            messages::kLinkInManagedPath);
  // A dangling link counts as a link too.
  fs::create_symlink(base_ / "nowhere", root_ / "launch.json");
  EXPECT_EQ(resolve_managed_path(root_, "launch.json").error(), messages::kLinkInManagedPath);
}

// Nothing exists below a plain file: such a path is as missing as one below a missing folder.
TEST_F(ResolveManagedPath, APathBelowAFileIsMissing) {
  fs::create_directories(root_ / "libraries");
  { std::ofstream(root_ / "libraries/k") << "x"; }
  // One level and several levels below the plain file both resolve to the joined path, without an
  // error.
  for (const char* path : {"libraries/k/j.jar", "libraries/k/a/b/j.jar"}) {
    EXPECT_EQ(resolve_managed_path(root_, path).value(), root_ / path) << path;
  }
}

}  // namespace
}  // namespace qm::update
