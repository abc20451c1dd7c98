/*
 * Unit tests for File and read_file. Every descriptor File opens is close-on-exec, open_write
 * truncates, and write_all keeps going through short writes. Moving a File hands its descriptor to
 * exactly one owner, which closes it. read_file returns a result holding an optional: a failed
 * result carries an OsError naming the operation, code and path, while an empty optional means the
 * file is absent. A byte limit, when one is given, is inclusive.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace qm::platform {
namespace {

using test::TempDir;
using test::write_test_file;
using ::testing::HasSubstr;

// Reads the descriptor flags (F_GETFD), not the status flags, and tests only the close-on-exec
// bit.
bool is_close_on_exec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

TEST(File, EveryOpenedDescriptorIsCloseOnExec) {
  TempDir dir;
  auto written = File::open_write(dir.file("a"));
  ASSERT_TRUE(written) << describe(written.error());
  EXPECT_TRUE(is_close_on_exec(written->handle().native()));
  auto read = File::open_read(dir.file("a"));
  ASSERT_TRUE(read) << describe(read.error());
  EXPECT_TRUE(is_close_on_exec(read->handle().native()));
}

TEST(File, WriteTruncatesAndReadAllReturnsEveryByte) {
  TempDir dir;
  write_test_file(dir.file("a"), "an older and longer content");
  // The explicit length of 8 keeps the embedded NUL in the string. The older, longer content shows
  // that open_write truncates instead of overwriting only a prefix.
  const std::string bytes("bin\0ary\xff", 8);
  {
    auto file = File::open_write(dir.file("a"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write_all(bytes));
    ASSERT_TRUE(file->sync());
    ASSERT_TRUE(file->close());
    EXPECT_FALSE(file->is_open());
  }
  auto file = File::open_read(dir.file("a"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->read_all().value(), bytes);
}

TEST(File, WriteAllContinuesAfterShortWritesToAPipe) {
  int ends[2];
  // ends[0] is the read end and ends[1] the write end; both are adopted by File objects below.
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  File reader{Handle(ends[0])};
  File writer{Handle(ends[1])};
  // Far more than a pipe holds, so the writer sees short writes while the reader drains.
  std::string bytes(4 << 20, '\0');
  // Casting i * 7 to char gives a repeating pattern, so a lost or reordered chunk changes the
  // bytes compared at the end.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  std::string received;
  // The drain runs on its own thread because write_all blocks once the pipe is full; read_all ends
  // only at end of file.
  std::thread drain([&] { received = reader.read_all().value_or("read failed"); });
  const auto written = writer.write_all(bytes);
  // Replacing the writer closes the write end, which is what gives the reader end of file; without
  // it join would wait for ever.
  writer = File();
  drain.join();
  ASSERT_TRUE(written) << describe(written.error());
  // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing two 4 MiB strings.
  EXPECT_TRUE(received == bytes);
}

TEST(File, MovingHandsTheDescriptorOver) {
  TempDir dir;
  write_test_file(dir.file("a"), "x");
  auto opened = File::open_read(dir.file("a"));
  ASSERT_TRUE(opened);
  const NativeHandle fd = opened->handle().native();
  File moved = std::move(*opened);
  EXPECT_FALSE(opened->is_open());
  EXPECT_EQ(moved.handle().native(), fd);
  moved = File();
  // Once the moved-to File is replaced, fcntl on the old number fails, so that File closed the
  // descriptor it was handed.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor was not closed";
}

TEST(ReadFile, AMissingFileIsNotAnError) {
  TempDir dir;
  auto bytes = read_file(dir.file("absent"));
  ASSERT_TRUE(bytes) << describe(bytes.error());
  // A missing file succeeds with an empty optional instead of failing.
  EXPECT_FALSE(bytes->has_value());
}

TEST(ReadFile, ReadsAnExistingFile) {
  TempDir dir;
  write_test_file(dir.file("a"), "{\"k\":1}");
  auto bytes = read_file(dir.file("a"));
  ASSERT_TRUE(bytes && bytes->has_value());
  EXPECT_EQ(**bytes, "{\"k\":1}");
}

TEST(ReadFile, UnreadablePathsAreErrorsNotAbsence) {
  TempDir dir;
  write_test_file(dir.file("plain"), "x");
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  struct Case {
    std::string path;
    std::string_view operation;
    int code;
  };
  // A folder opens but fails the regular-file check with EINVAL; a name below a plain file fails
  // at open with ENOTDIR.
  const Case cases[] = {
      {dir.file("folder"), "open regular file", EINVAL},
      {dir.file("plain") + "/below", "open", ENOTDIR},
  };
  for (const auto& c : cases) {
    auto bytes = read_file(c.path);
    ASSERT_FALSE(bytes) << c.path;
    EXPECT_EQ(bytes.error(), (OsError{c.operation, c.code, c.path}));
  }
}

TEST(ReadFile, BoundedReadAcceptsExactlyTheLimit) {
  TempDir dir;
  write_test_file(dir.file("a"), std::string(100, 'x'));
  struct Case {
    std::size_t limit;
    bool accepted;
  };
  // The limit is inclusive: 100 bytes pass a limit of 100, but limits of 99 or 0 fail with EFBIG.
  for (const Case c : {Case{100, true}, Case{99, false}, Case{0, false}}) {
    auto bytes = read_file(dir.file("a"), c.limit);
    EXPECT_EQ(bytes.has_value(), c.accepted) << c.limit;
    if (!bytes) {
      EXPECT_EQ(bytes.error().code, EFBIG);
    }
  }
  write_test_file(dir.file("empty"), "");
  // An empty file fits a limit of 0, so only content beyond the limit is refused.
  EXPECT_EQ(read_file(dir.file("empty"), 0).value().value(), "");
}

}  // namespace
}  // namespace qm::platform
