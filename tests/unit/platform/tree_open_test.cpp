/*
 * Tests opening paths below a root folder descriptor. open_tree_root refuses a root that is itself
 * a link or not a folder, but a link above the root is allowed. open_regular_below and
 * open_folder_below open an entry only when it is reached through real folders, with no link,
 * "..", empty component or absolute path on the way. Each parameterised test runs once for each
 * TreeWalk. owned_regular_file_in gives metadata only for a regular, readable file named directly
 * in an open folder. is_folder_below asks anew whether a path still leads to a folder opened
 * earlier.
 */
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
  // The fixture links out of the root by absolute path and within it by relative path, links whole
  // folders both outside and inside, and adds a FIFO.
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
  // root_ is declared after base_, so base_ exists when root_ is built from it.
  fs::path root_ = base_ / "root";
};

TEST_P(TreeOpen, OpensOnlyRegularFilesReachedWithoutLinksInsideTheRoot) {
  auto tree = open_tree_root(root_.string());
  ASSERT_TRUE(tree) << describe(tree.error());
  struct Case {
    std::string relative;
    BelowOutcome outcome;
  };
  // Any link is refused, even one whose target is inside the root. A missing name below a link is
  // refused, not missing. A ".." is refused even when it lands back inside, as is a doubled slash.
  // Only a missing name on a real path gives kMissing.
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
    // A file is open exactly when the outcome is kOpened; a refused or missing outcome holds no
    // descriptor.
    EXPECT_EQ(opened.file.is_open(), c.outcome == BelowOutcome::kOpened) << c.relative;
  }
}

TEST_P(TreeOpen, ReadsAndStampsTheFileItOpened) {
  auto tree = open_tree_root(root_.string());
  ASSERT_TRUE(tree) << describe(tree.error());
  OpenedBelow opened = open_regular_below(*tree, "libraries/deep/a.jar", GetParam());
  ASSERT_EQ(opened.outcome, BelowOutcome::kOpened);
  EXPECT_EQ(opened.metadata.kind, FileKind::kRegular);
  // 9 is the length of "jar bytes", written in SetUp.
  EXPECT_EQ(opened.metadata.size, 9u);
  // The modification time matches a stat by path, so the metadata belongs to the opened file.
  EXPECT_EQ(opened.metadata.modified,
            file_metadata((root_ / "libraries/deep/a.jar").string()).value()->modified);

  // The descriptor keeps naming the file it opened after the name moves on.
  fs::rename(root_ / "libraries/deep/a.jar", root_ / "libraries/deep/b.jar");
  // The name now leads to a new 16-byte file, but the descriptor still reads the old 9 bytes.
  write_test_file(root_ / "libraries/deep/a.jar", "something longer");
  EXPECT_EQ(file_metadata(opened.file).value().size, 9u);
  EXPECT_EQ(opened.file.read_all().value(), "jar bytes");
}

TEST_P(TreeOpen, OpensOnlyFoldersReachedWithoutLinksInsideTheRoot) {
  auto tree = open_tree_root(root_.string());
  ASSERT_TRUE(tree) << describe(tree.error());
  struct Case {
    std::string relative;
    bool opened;
  };
  // Folders follow the same rules: a link at any step, "..", a file, a FIFO, an absolute path or
  // an empty path gives no descriptor.
  const Case cases[] = {
      {"libraries", true},
      {"libraries/deep", true},
      {"linked", false},
      {"linked/deep", false},
      {"alias", false},
      {"alias/deep", false},
      {"libraries/gone", false},
      {"libraries/deep/a.jar", false},
      {"libraries/pipe", false},
      {"..", false},
      {"libraries/../libraries", false},
      {(base_ / "elsewhere").string(), false},
      {"", false},
  };
  for (const Case& c : cases) {
    // open_folder_below returns a File, which is open only on success.
    EXPECT_EQ(open_folder_below(*tree, c.relative, GetParam()).is_open(), c.opened) << c.relative;
  }
}

// Every TEST_P in TreeOpen runs for both walks. The name generator turns each walk into a readable
// test-name suffix.
INSTANTIATE_TEST_SUITE_P(Walks, TreeOpen,
                         ::testing::Values(TreeWalk::kKernel, TreeWalk::kComponents),
                         [](const auto& info) {
                           return info.param == TreeWalk::kKernel ? "Kernel" : "Components";
                         });

// The one-call stamp inside an opened folder: only for a regular file reached by its own name.
TEST(TreeFolder, GivesTheMetadataOfAnOwnedRegularFileOnly) {
  TempDir dir;
  fs::create_directories(dir / "root/objects/sub");
  write_test_file(dir / "root/objects/a", "asset");
  write_test_file(dir / "outside", "outside");
  fs::create_symlink(dir / "outside", dir / "root/objects/link");
  fs::create_symlink("a", dir / "root/objects/inside-link");
  ASSERT_EQ(::mkfifo((dir / "root/objects/pipe").c_str(), 0600), 0);
  auto tree = open_tree_root(dir.file("root"));
  ASSERT_TRUE(tree);
  // The folder is opened without a walk argument, so this test relies on the default walk.
  const File folder = open_folder_below(*tree, "objects");
  ASSERT_TRUE(folder.is_open());

  // Metadata for a regular file named directly in the folder; it must match a stat of the same
  // file by path.
  const auto found = owned_regular_file_in(folder, "a");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->kind, FileKind::kRegular);
  EXPECT_EQ(found->size, 5u);
  const FileMetadata by_path = file_metadata(dir.file("root/objects/a")).value().value();
  EXPECT_EQ(found->modified, by_path.modified);
  EXPECT_EQ(found->created, by_path.created);
  EXPECT_EQ(found->identity, by_path.identity);
  // Links, a FIFO, a folder, a missing name, empty and dot names, and any name with a slash are
  // all refused.
  for (const char* name : {"link", "inside-link", "pipe", "sub", "missing", "", ".", "..",
                           "sub/../a", "../objects/a"}) {
    EXPECT_FALSE(owned_regular_file_in(folder, name)) << name;
  }
  // The length of 3 keeps the NUL, so the name is not just "a".
  EXPECT_FALSE(owned_regular_file_in(folder, std::string_view("a\0b", 3)));

  // A file its owner may not read, or of another user, is left to an open, which tells.
  write_test_file(dir / "root/objects/unreadable", "x");
  // Only the owner-write bit is left, so the owner cannot read the file and it is refused.
  fs::permissions(dir / "root/objects/unreadable", fs::perms::owner_write);
  EXPECT_FALSE(owned_regular_file_in(folder, "unreadable"));
  // Only root may chown; 65534 gives the file another user, which must be refused as well.
  if (::geteuid() == 0) {
    write_test_file(dir / "root/objects/other", "x");
    ASSERT_EQ(::chown(dir.file("root/objects/other").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(owned_regular_file_in(folder, "other"));
  }
}

// A folder opened once stays that folder; whether its path still leads to it is asked anew.
TEST(TreeFolder, IsStillBelowOnlyWhileItsPathLeadsToItWithoutLinks) {
  TempDir dir;
  fs::create_directories(dir / "root/objects/ab");
  fs::create_directories(dir / "moved");
  auto tree = open_tree_root(dir.file("root"));
  ASSERT_TRUE(tree);
  const File folder = open_folder_below(*tree, "objects/ab");
  ASSERT_TRUE(folder.is_open());
  // Right after the open, the path leads to that same folder.
  EXPECT_TRUE(is_folder_below(*tree, "objects/ab", folder));

  fs::rename(dir / "root/objects/ab", dir / "moved/ab");
  fs::create_directory_symlink(dir / "moved/ab", dir / "root/objects/ab");
  // The path now reaches the same folder through a link, which no longer counts.
  EXPECT_FALSE(is_folder_below(*tree, "objects/ab", folder));

  fs::remove(dir / "root/objects/ab");
  fs::create_directories(dir / "root/objects/ab");
  // A new folder at the same path is a different folder, so the answer is still no.
  EXPECT_FALSE(is_folder_below(*tree, "objects/ab", folder));

  fs::remove(dir / "root/objects/ab");
  fs::rename(dir / "moved/ab", dir / "root/objects/ab");
  // Moving the original folder back makes the path lead to it again.
  EXPECT_TRUE(is_folder_below(*tree, "objects/ab", folder));
}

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
