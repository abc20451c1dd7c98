#include "platform/atomic_write.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace qm::platform {
namespace {

using test::TempDir;
using test::write_test_file;
using ::testing::HasSubstr;

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string content(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes) return "<error " + bytes.error() + ">";
  return bytes->value_or("<absent>");
}

TEST(AtomicWrite, ReplacesTheTargetAndLeavesNoSibling) {
  for (const bool flush : {true, false}) {
    TempDir dir;
    write_test_file(dir.file("state.json"), "old and longer");
    AtomicWriteOptions options;
    options.flush = flush;
    const auto written = atomic_write(dir.file("state.json"), "new", options);
    ASSERT_TRUE(written) << written.error().text;
    EXPECT_EQ(content(dir.file("state.json")), "new");
    EXPECT_FALSE(exists(dir.file("state.json.next")));
  }
}

TEST(AtomicWrite, CreatesAMissingTargetWithTheGivenMode) {
  TempDir dir;
  const mode_t old_mask = ::umask(022);
  AtomicWriteOptions options;
  options.temp_name = "launcher-settings-1234.tmp";
  options.mode = 0600;
  const auto written = atomic_write(dir.file("settings.json"), "{}", options);
  ::umask(old_mask);
  ASSERT_TRUE(written) << written.error().text;
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("settings.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(exists(dir.file("launcher-settings-1234.tmp")));
}

TEST(AtomicWrite, AFailedRenameKeepsTheTargetAndRemovesTheSiblingWhenAsked) {
  struct Case {
    bool remove_temp;
    bool sibling_left;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    TempDir dir;
    // A non-empty folder cannot be replaced by a file: the rename fails even for root.
    ASSERT_EQ(::mkdir(dir.file("target").c_str(), 0755), 0);
    write_test_file(dir.file("target/inside"), "kept");
    AtomicWriteOptions options;
    options.temp_name = "target.tmp";
    options.remove_temp_on_failure = c.remove_temp;
    const auto written = atomic_write(dir.file("target"), "new", options);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().step, WriteStep::kRename);
    EXPECT_THAT(written.error().text, HasSubstr("rename"));
    EXPECT_EQ(content(dir.file("target/inside")), "kept");
    EXPECT_EQ(exists(dir.file("target.tmp")), c.sibling_left);
    if (c.sibling_left) {
      EXPECT_EQ(content(dir.file("target.tmp")), "new");
    }
  }
}

TEST(AtomicWrite, AFailedCreateReportsTheCreateStepAndKeepsTheTarget) {
  TempDir dir;
  write_test_file(dir.file("state.json"), "old");
  ASSERT_EQ(::mkdir(dir.file("busy").c_str(), 0755), 0);
  struct Case {
    std::string target;
    std::string temp_name;
  };
  const Case cases[] = {
      {dir.file("missing-folder/state.json"), ""},
      {dir.file("state.json"), "busy"},  // the sibling's name is taken by a folder
      {dir.file("state.json"), "../escape.tmp"},
  };
  for (const auto& c : cases) {
    AtomicWriteOptions options;
    options.temp_name = c.temp_name;
    const auto written = atomic_write(c.target, "new", options);
    ASSERT_FALSE(written) << c.target << " " << c.temp_name;
    EXPECT_EQ(written.error().step, WriteStep::kCreate) << written.error().text;
  }
  EXPECT_EQ(content(dir.file("state.json")), "old");
  EXPECT_TRUE(exists(dir.file("busy")));
  EXPECT_FALSE(exists(dir.file("escape.tmp")));
}

TEST(SyncDirectory, SyncsAFolderAndReportsAMissingOne) {
  TempDir dir;
  EXPECT_TRUE(sync_directory(dir.path()));
  const auto missing = sync_directory(dir.file("missing"));
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), HasSubstr("No such file or directory"));
}

}  // namespace
}  // namespace qm::platform
