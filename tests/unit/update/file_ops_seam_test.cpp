#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
  files_.arm(1, Fault::kFail);
  EXPECT_FALSE(files_.copy_flushed(dir_ / "a", dir_ / "b"));
  EXPECT_EQ(files_.rename_replace(dir_ / "b", dir_ / "c"), std::errc::io_error);
  EXPECT_TRUE(fs::exists(dir_ / "b"));  // the failed rename did nothing
  EXPECT_FALSE(files_.rename_replace(dir_ / "b", dir_ / "c"));
  EXPECT_EQ(files_.operation_count(), 3u);
}

TEST_F(FileOpsSeam, WritesAtTheGivenOffsetNotAtTheEnd) {
  platform::WritableFile file;
  ASSERT_FALSE(platform::WritableFile::open(files_, dir_ / "a", false, file));
  const std::byte xy[] = {std::byte{'X'}, std::byte{'Y'}};
  ASSERT_FALSE(file.write_at(2, xy));
  file.close();
  std::ifstream in(dir_ / "a");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "coXYent");
  EXPECT_EQ(files_.operation_count(), 2u);  // the writes of an open file go through the seam too
}

TEST_F(FileOpsSeam, KillStopsTheProcessBeforeTheOperation) {
  // A single-threaded child right after fork: only async-signal-safe work follows.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    files_.arm(0, Fault::kKill);
    (void)files_.remove_file(dir_ / "a");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_TRUE(fs::exists(dir_ / "a"));
}

}  // namespace
}  // namespace qm::test
