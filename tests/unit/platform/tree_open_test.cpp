#include "platform/tree_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_test_file;

// A data root with one of everything a path below it may meet, and a file outside it that a
// link or a ".." would reach.
class TreeOpen : public ::testing::TestWithParam<TreeWalk> {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "libraries/deep");
    write_test_file(root_ / "libraries/deep/a.jar", "jar bytes");
    write_test_file(base_ / "outside.jar", "outside");
    fs::create_directories(base_ / "elsewhere/deep");
    write_test_file(base_ / "elsewhere/deep/a.jar", "elsewhere");
    fs::create_symlink(base_ / "outside.jar", root_ / "libraries/link.jar");
    fs::create_symlink("deep/a.jar", root_ / "libraries/inside-link.jar");
    fs::create_directory_symlink(base_ / "elsewhere", root_ / "linked");
    fs::create_directory_symlink("libraries", root_ / "alias");
    ASSERT_EQ(::mkfifo((root_ / "libraries/pipe").c_str(), 0600), 0);
  }

  TempDir base_;
  fs::path root_ = base_ / "root";
};

TEST_P(TreeOpen, OpensOnlyRegularFilesReachedWithoutLinksInsideTheRoot) {
  auto tree = open_tree_root(root_.string());
  ASSERT_TRUE(tree) << describe(tree.error());
  struct Case {
    std::string relative;
    BelowOutcome outcome;
  };
  const Case cases[] = {
      {"libraries/deep/a.jar", BelowOutcome::kOpened},
      {"libraries/deep/missing.jar", BelowOutcome::kMissing},
      {"libraries/gone/a.jar", BelowOutcome::kMissing},
      {"libraries/link.jar", BelowOutcome::kRefused},
      {"libraries/inside-link.jar", BelowOutcome::kRefused},
      {"linked/deep/a.jar", BelowOutcome::kRefused},
      {"linked/deep/missing.jar", BelowOutcome::kRefused},
      {"alias/deep/a.jar", BelowOutcome::kRefused},
      {"../outside.jar", BelowOutcome::kRefused},
      {"libraries/../../outside.jar", BelowOutcome::kRefused},
      {"libraries/../libraries/deep/a.jar", BelowOutcome::kRefused},
      {(base_ / "outside.jar").string(), BelowOutcome::kRefused},
      {"libraries/pipe", BelowOutcome::kRefused},
      {"libraries/deep", BelowOutcome::kRefused},
      {"libraries/deep/a.jar/below", BelowOutcome::kRefused},
      {"libraries//deep/a.jar", BelowOutcome::kRefused},
      {"", BelowOutcome::kRefused},
  };
  for (const Case& c : cases) {
    OpenedBelow opened = open_regular_below(*tree, c.relative, GetParam());
    EXPECT_EQ(opened.outcome, c.outcome) << c.relative;
    EXPECT_EQ(opened.file.is_open(), c.outcome == BelowOutcome::kOpened) << c.relative;
  }
}

TEST_P(TreeOpen, ReadsAndStampsTheFileItOpened) {
  auto tree = open_tree_root(root_.string());
  ASSERT_TRUE(tree) << describe(tree.error());
  OpenedBelow opened = open_regular_below(*tree, "libraries/deep/a.jar", GetParam());
  ASSERT_EQ(opened.outcome, BelowOutcome::kOpened);
  EXPECT_EQ(opened.metadata.kind, FileKind::kRegular);
  EXPECT_EQ(opened.metadata.size, 9u);
  EXPECT_EQ(opened.metadata.modified,
            file_metadata((root_ / "libraries/deep/a.jar").string()).value()->modified);

  // The descriptor keeps naming the file it opened after the name moves on.
  fs::rename(root_ / "libraries/deep/a.jar", root_ / "libraries/deep/b.jar");
  write_test_file(root_ / "libraries/deep/a.jar", "something longer");
  EXPECT_EQ(file_metadata(opened.file).value().size, 9u);
  EXPECT_EQ(opened.file.read_all().value(), "jar bytes");
}

INSTANTIATE_TEST_SUITE_P(Walks, TreeOpen,
                         ::testing::Values(TreeWalk::kKernel, TreeWalk::kComponents),
                         [](const auto& info) {
                           return info.param == TreeWalk::kKernel ? "Kernel" : "Components";
                         });

TEST(TreeRoot, MustBeAFolderThatIsNotALink) {
  TempDir dir;
  fs::create_directories(dir / "real/root");
  write_test_file(dir / "file", "x");
  fs::create_directory_symlink(dir / "real/root", dir / "link");
  fs::create_directory_symlink(dir / "real", dir / "alias");
  EXPECT_TRUE(open_tree_root(dir.file("real/root")));
  const struct {
    const char* name;
    int code;
  } refused[] = {{"link", ENOTDIR}, {"file", ENOTDIR}, {"missing", ENOENT}};
  for (const auto& c : refused) {
    auto tree = open_tree_root(dir.file(c.name));
    ASSERT_FALSE(tree) << c.name;
    EXPECT_EQ(tree.error(), (OsError{"open", c.code, dir.file(c.name)})) << describe(tree.error());
  }
  // A link above the root is the player's choice of where the data lives.
  EXPECT_TRUE(open_tree_root(dir.file("alias/root")));
}

}  // namespace
}  // namespace qm::platform
