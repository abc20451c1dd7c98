#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "update/base/file_ops.h"
#include "update/base/file_ops_testing.h"

namespace qm::update::file_ops {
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
  void TearDown() override {
    testing::disarm();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(FileOpsSeam, FailsExactlyTheArmedOperationAndCountsAll) {
  testing::arm_fault(1, testing::Fault::kFail);
  EXPECT_FALSE(copy_flushed(dir_ / "a", dir_ / "b"));
  EXPECT_EQ(rename_replace(dir_ / "b", dir_ / "c"), std::errc::io_error);
  EXPECT_TRUE(fs::exists(dir_ / "b"));  // the failed rename did nothing
  EXPECT_FALSE(rename_replace(dir_ / "b", dir_ / "c"));
  EXPECT_EQ(testing::operation_count(), 3u);
}

TEST_F(FileOpsSeam, WritesAtTheGivenOffsetNotAtTheEnd) {
  WritableFile file;
  ASSERT_FALSE(WritableFile::open(dir_ / "a", false, file));
  const std::byte xy[] = {std::byte{'X'}, std::byte{'Y'}};
  ASSERT_FALSE(file.write_at(2, xy));
  file.close();
  std::ifstream in(dir_ / "a");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "coXYent");
}

TEST_F(FileOpsSeam, KillStopsTheProcessBeforeTheOperation) {
  // A single-threaded child right after fork: only async-signal-safe work follows.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    testing::arm_fault(0, testing::Fault::kKill);
    (void)remove_file(dir_ / "a");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_TRUE(fs::exists(dir_ / "a"));
}

}  // namespace
}  // namespace qm::update::file_ops
