/*
 * Checks the file-operation seam. FaultyFileOperations counts every operation from 0 and applies
 * an armed fault at one index: kFail returns an EIO error, and kKill kills the process before the
 * operation runs. Writes through an opened WritableFile pass through the same counter. The system
 * operations report failures as OsError values naming the call, the errno and the path. Each test
 * gets a folder unique to the process, holding file "a" with "content".
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/file_operations.h"
#include "tests/support/faulty_file_operations.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

class FileOpsSeam : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid keeps concurrent test processes apart, and remove_all clears anything left by an
    // earlier run with the same pid.
    dir_ = fs::temp_directory_path() / ("qm-seam-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "a") << "content";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  FaultyFileOperations files_;
};

TEST_F(FileOpsSeam, FailsExactlyTheArmedOperationAndCountsAll) {
  // Index 1 is the second operation: the copy is 0, so the first rename fails and the retry, at 2,
  // succeeds, giving a count of 3.
  files_.arm(1, Fault::kFail);
  EXPECT_TRUE(files_.copy_flushed(dir_ / "a", dir_ / "b"));
  const auto failed = files_.rename_replace(dir_ / "b", dir_ / "c");
  ASSERT_FALSE(failed);
  // The injected failure reports EIO and names the rename's source path.
  EXPECT_EQ(failed.error(), (OsError{"rename", EIO, (dir_ / "b").string()}));
  EXPECT_TRUE(fs::exists(dir_ / "b"));  // the failed rename did nothing
  EXPECT_TRUE(files_.rename_replace(dir_ / "b", dir_ / "c"));
  EXPECT_EQ(files_.operation_count(), 3u);
}

TEST_F(FileOpsSeam, WritesAtTheGivenOffsetNotAtTheEnd) {
  {
    auto file = platform::WritableFile::open(files_, dir_ / "a", false);
    ASSERT_TRUE(file);
    const std::byte xy[] = {std::byte{'X'}, std::byte{'Y'}};
    // Writing "XY" at offset 2 over "content" replaces "nt" with "XY", giving "coXYent" with the
    // length unchanged.
    ASSERT_TRUE(file->write_at(2, xy));
  }
  std::ifstream in(dir_ / "a");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "coXYent");
  // The open and the write count as two operations.
  EXPECT_EQ(files_.operation_count(), 2u);  // the writes of an open file go through the seam too
}

// A failure names the call and the path it was given, so a log line says what went wrong where.
TEST_F(FileOpsSeam, TheSystemOperationsNameTheFailedCallAndItsPath) {
  platform::FileOperations& files = platform::system_file_operations();
  const fs::path missing = dir_ / "missing" / "x";
  struct Case {
    const char* name;
    OsResult<void> result;
    OsError error;
  };
  // The operations run as the array is built, in order. The copy of a missing file fails at "open"
  // because it starts by opening its source.
  const Case cases[] = {
      {"mkdir over a file",
       files.make_directory(dir_ / "a", 0700),
       {"mkdir", EEXIST, (dir_ / "a").string()}},
      {"chmod of nothing",
       files.set_permissions(missing, 0600),
       {"chmod", ENOENT, missing.string()}},
      {"rename of nothing",
       files.rename_replace(missing, dir_ / "b"),
       {"rename", ENOENT, missing.string()}},
      {"copy of nothing",
       files.copy_flushed(missing, dir_ / "b"),
       {"open", ENOENT, missing.string()}},
      {"unlink of nothing", files.remove_file(missing), {"unlink", ENOENT, missing.string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.result);
    EXPECT_EQ(c.result.error(), c.error) << describe(c.result.error());
  }
}

TEST_F(FileOpsSeam, MakesAFolderAndSetsExactlyTheGivenMode) {
  platform::FileOperations& files = platform::system_file_operations();
  ASSERT_TRUE(files.make_directory(dir_ / "private", 0700));
  ASSERT_TRUE(files.set_permissions(dir_ / "a", 0751));
  // Checks the full 0751 mode, including the group and other bits.
  EXPECT_EQ(fs::status(dir_ / "a").permissions(), static_cast<fs::perms>(0751));
  EXPECT_TRUE(fs::is_directory(dir_ / "private"));
}

TEST_F(FileOpsSeam, KillStopsTheProcessBeforeTheOperation) {
  // A single-threaded child right after fork: only async-signal-safe work follows.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Arming index 0 makes the removal itself the killed operation. Reaching _exit(0) would show
    // up as a normal exit and fail the signal check.
    files_.arm(0, Fault::kKill);
    (void)files_.remove_file(dir_ / "a");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // The file survives, so the kill came before the unlink.
  EXPECT_TRUE(fs::exists(dir_ / "a"));
}

}  // namespace
}  // namespace qm::test
