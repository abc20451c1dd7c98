/*
 * Tests atomic_write, which writes content to a sibling file and then renames it over the target,
 * so the target holds either the old or the new content. Options set the sibling's name, the file
 * mode, flushing with a folder sync, removal of the sibling after a failed rename, and an
 * exclusive create that refuses an existing sibling. When no name is given, the checks look for
 * target.next. A failure reports the WriteStep where it happened. An overload takes
 * FileOperations, so FaultyFileOperations can make each step fail in turn.
 */
#include "platform/atomic_write.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file.h"
#include "tests/support/faulty_file_operations.h"
#include "tests/support/temp_dir.h"

namespace qm::platform {
namespace {

using test::TempDir;
using test::write_test_file;
using ::testing::HasSubstr;

// access follows links, so a link counts as present only when what it points at exists.
bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Follows a link: some cases check what a link planted beside the target still points at.
std::string content(const std::string& path) {
  auto file = File::open_read(path);
  if (!file)
    return file.error().code == ENOENT ? "<absent>" : "<error " + describe(file.error()) + ">";
  auto bytes = file->read_all();
  if (!bytes) return "<error " + describe(bytes.error()) + ">";
  return *bytes;
}

TEST(AtomicWrite, ReplacesTheTargetAndLeavesNoSibling) {
  for (const bool flush : {true, false}) {
    TempDir dir;
    // The old content is longer than the new, so any leftover bytes after "new" would show up.
    write_test_file(dir.file("state.json"), "old and longer");
    AtomicWriteOptions options;
    options.flush = flush;
    const auto written = atomic_write(dir.file("state.json"), "new", options);
    ASSERT_TRUE(written) << describe(written.error());
    EXPECT_EQ(content(dir.file("state.json")), "new");
    EXPECT_FALSE(exists(dir.file("state.json.next")));
  }
}

TEST(AtomicWrite, CreatesAMissingTargetWithTheGivenMode) {
  TempDir dir;
  // A fixed umask of 022 leaves 0600 unmasked, so the mode check does not depend on the runner's
  // umask. It is restored before any assertion can return early.
  const mode_t old_mask = ::umask(022);
  AtomicWriteOptions options;
  options.temp_name = "launcher-settings-1234.tmp";
  options.mode = 0600;
  const auto written = atomic_write(dir.file("settings.json"), "{}", options);
  ::umask(old_mask);
  ASSERT_TRUE(written) << describe(written.error());
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("settings.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A custom sibling name is not left behind after a successful write.
  EXPECT_FALSE(exists(dir.file("launcher-settings-1234.tmp")));
}

TEST(AtomicWrite, AFailedRenameKeepsTheTargetAndRemovesTheSiblingWhenAsked) {
  struct Case {
    bool remove_temp;
    bool sibling_left;
  };
  // When remove_temp_on_failure is set, no sibling is left. When it is not set, the sibling stays
  // and holds the new content.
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
    EXPECT_EQ(written.error().error.operation, "rename");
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
  // The create step fails for a missing folder, for a sibling name taken by a folder, and for a
  // sibling name with a parent component.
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
    EXPECT_EQ(written.error().step, WriteStep::kCreate) << describe(written.error());
  }
  // None of the failed creates touched the target or the folder in the way.
  EXPECT_EQ(content(dir.file("state.json")), "old");
  EXPECT_TRUE(exists(dir.file("busy")));
  EXPECT_FALSE(exists(dir.file("escape.tmp")));
}

TEST(SyncDirectory, SyncsAFolderAndReportsAMissingOne) {
  TempDir dir;
  // The real file operations, which the fault-free overload of atomic_write uses.
  FileOperations& files = system_file_operations();
  EXPECT_TRUE(files.sync_directory(dir.path()));
  const auto missing = files.sync_directory(dir.file("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ENOENT);
}

// Every change goes through the file operations it is given, in the order create, write,
// (flush), rename, (folder sync): a failure at each one reports its step, and one before the
// rename leaves the target as it was and no sibling behind.
TEST(AtomicWrite, EveryStepGoesThroughTheFileOperations) {
  struct Case {
    bool flush;
    std::vector<WriteStep> steps;
  };
  const Case cases[] = {
      {true,
       {WriteStep::kCreate, WriteStep::kWrite, WriteStep::kFlush, WriteStep::kRename,
        WriteStep::kSyncFolder}},
      {false, {WriteStep::kCreate, WriteStep::kWrite, WriteStep::kRename}},
  };
  for (const auto& c : cases) {
    // k is the index of the operation that is armed to fail. Each failure is expected to report
    // the matching step with EIO.
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
      TempDir dir;
      write_test_file(dir.file("state.json"), "old");
      test::FaultyFileOperations files;
      files.arm(k, test::Fault::kFail);
      const auto written = atomic_write(files, dir.file("state.json"), "new", {.flush = c.flush});
      ASSERT_FALSE(written) << c.flush << " " << k;
      EXPECT_EQ(written.error().step, c.steps[k]) << c.flush << " " << k;
      EXPECT_EQ(written.error().error.code, EIO);
      // Only the folder sync comes after the rename, so only that failure leaves the new content
      // in place.
      const bool renamed = c.steps[k] == WriteStep::kSyncFolder;
      EXPECT_EQ(content(dir.file("state.json")), renamed ? "new" : "old") << c.flush << " " << k;
      // No sibling is left: a failure before the rename cleans it up, and after the rename its
      // name has already moved onto the target.
      EXPECT_FALSE(exists(dir.file("state.json.next"))) << c.flush << " " << k;
    }
    TempDir dir;
    test::FaultyFileOperations files;
    ASSERT_TRUE(atomic_write(files, dir.file("state.json"), "new", {.flush = c.flush}));
    // A clean run performs exactly one operation per step: 5 with flush and 3 without.
    EXPECT_EQ(files.operation_count(), c.steps.size()) << c.flush;
  }
}

TEST(AtomicWrite, AnExclusiveWriteNeverReusesASiblingFoundInPlace) {
  // The sibling name is taken either by a regular file or by a link to another file. An exclusive
  // write must fail at create with EEXIST instead of reusing the file or writing through the link.
  for (const bool link : {false, true}) {
    TempDir dir;
    write_test_file(dir.file("ready"), "old");
    write_test_file(dir.file("elsewhere"), "theirs");
    if (link) {
      ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("ready.next").c_str()), 0);
    } else {
      write_test_file(dir.file("ready.next"), "theirs");
    }
    const auto written = atomic_write(dir.file("ready"), "new", {.exclusive = true});
    ASSERT_FALSE(written) << link;
    EXPECT_EQ(written.error().step, WriteStep::kCreate);
    EXPECT_EQ(written.error().error.code, EEXIST);
    EXPECT_EQ(content(dir.file("ready")), "old");
    // content follows the link, so in both variants this reads "theirs", and the link target stays
    // unchanged.
    EXPECT_EQ(content(dir.file("ready.next")), "theirs") << link;
    EXPECT_EQ(content(dir.file("elsewhere")), "theirs");
  }
  TempDir dir;
  // With no sibling in place, an exclusive write succeeds.
  ASSERT_TRUE(atomic_write(dir.file("ready"), "new", {.exclusive = true}));
  EXPECT_EQ(content(dir.file("ready")), "new");
}

}  // namespace
}  // namespace qm::platform
