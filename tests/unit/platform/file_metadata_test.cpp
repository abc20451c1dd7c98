/*
 * Tests file_metadata, which returns a result holding an optional value: an error for a failure,
 * empty for a missing path, and otherwise kind, size, modified and creation times and an identity.
 * It takes a path, describing a link itself by default or what it leads to with Links::kFollow, or
 * an open File. set_modified changes only the modification time of the path, not of what a link
 * points at.
 */
#include "platform/file_metadata.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace qm::platform {
namespace {

using test::TempDir;
using test::write_test_file;

void set_modified(const std::string& path, std::int64_t seconds, long nanoseconds) {
  // UTIME_OMIT leaves the access time unchanged, and AT_SYMLINK_NOFOLLOW sets the time on a link
  // itself.
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(FileMetadata, KindsAndSizesWithoutFollowingLinks) {
  TempDir dir;
  write_test_file(dir.file("file"), "12345");
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("file", dir.file("link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", dir.file("dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  struct Case {
    std::string name;
    FileKind kind;
    std::uint64_t size;
  };
  // A link's size is the length of its target text: 4 for "file" and 7 for "nowhere". A fifo has
  // kind kOther and size 0.
  const Case cases[] = {
      {"file", FileKind::kRegular, 5},
      {"link", FileKind::kSymlink, 4},
      {"dangling", FileKind::kSymlink, 7},
      {"fifo", FileKind::kOther, 0},
  };
  for (const auto& c : cases) {
    auto metadata = file_metadata(dir.file(c.name));
    // The call must succeed and must also find the path.
    ASSERT_TRUE(metadata && metadata->has_value()) << c.name;
    EXPECT_EQ((*metadata)->kind, c.kind) << c.name;
    EXPECT_EQ((*metadata)->size, c.size) << c.name;
  }
  EXPECT_EQ(file_metadata(dir.file("folder")).value()->kind, FileKind::kDirectory);
}

TEST(FileMetadata, ModifiedTimeToTheNanosecondIncludingBefore1970) {
  TempDir dir;
  write_test_file(dir.file("file"), "x");
  struct Case {
    std::int64_t seconds;
    long nanoseconds;
  };
  // Nanosecond precision is checked, including one day before 1970 with 1 ns, where the seconds
  // are negative and the nanoseconds positive.
  for (const Case c : {Case{1'700'000'123, 456'789'012}, Case{-86'400, 1}}) {
    set_modified(dir.file("file"), c.seconds, c.nanoseconds);
    auto metadata = file_metadata(dir.file("file"));
    ASSERT_TRUE(metadata && metadata->has_value());
    EXPECT_EQ((*metadata)->modified,
              (FileTime{c.seconds, static_cast<std::uint32_t>(c.nanoseconds)}));
  }
}

TEST(FileMetadata, CreationTimeSurvivesLinkRenameAndWrites) {
  // Moving a staged file into place changes the change time; the creation time must stay.
  TempDir dir;
  write_test_file(dir.file("part"), "content");
  // The first value unwraps the result and the second unwraps the optional.
  const auto before = file_metadata(dir.file("part")).value().value();
  // Linking, renaming and unlinking the old name keeps the same inode while changing its names and
  // its change time, which is what installing a staged file does.
  ASSERT_EQ(::link(dir.file("part").c_str(), dir.file("staged").c_str()), 0);
  ASSERT_EQ(::rename(dir.file("staged").c_str(), dir.file("installed").c_str()), 0);
  ASSERT_EQ(::unlink(dir.file("part").c_str()), 0);
  // Putting the modified time back also updates the change time. The creation check below
  // therefore does not depend on the change time.
  set_modified(dir.file("installed"), before.modified.seconds, before.modified.nanoseconds);
  const auto after = file_metadata(dir.file("installed")).value().value();
  EXPECT_EQ(after.created, before.created);  // equal, or absent on both
  EXPECT_EQ(after.modified, before.modified);
}

TEST(FileMetadata, MissingIsEmptyOtherFailuresAreErrors) {
  TempDir dir;
  write_test_file(dir.file("file"), "x");
  auto missing = file_metadata(dir.file("missing"));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
  // A path below a regular file is an error, not an empty result.
  EXPECT_FALSE(file_metadata(dir.file("file/below")));
}

TEST(FileMetadata, FollowingALinkReportsWhatItLeadsTo) {
  TempDir dir;
  write_test_file(dir.file("file"), "12345");
  ASSERT_EQ(::symlink("file", dir.file("link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", dir.file("dangling").c_str()), 0);
  const auto file = file_metadata(dir.file("file")).value().value();
  const auto followed = file_metadata(dir.file("link"), Links::kFollow).value().value();
  EXPECT_EQ(followed.kind, FileKind::kRegular);
  EXPECT_EQ(followed.size, 5u);
  EXPECT_EQ(followed.identity, file.identity);
  // Without kFollow the link has its own identity, not the file's.
  EXPECT_NE(file_metadata(dir.file("link")).value()->identity, file.identity);
  auto dangling = file_metadata(dir.file("dangling"), Links::kFollow);
  ASSERT_TRUE(dangling);
  // Following a dangling link gives an empty result, as a missing path does.
  EXPECT_FALSE(dangling->has_value());
}

TEST(FileMetadata, TwoNamesOfOneFileShareTheIdentityAndTheOpenFileHasTheSame) {
  TempDir dir;
  write_test_file(dir.file("a"), "one");
  write_test_file(dir.file("other"), "one");
  ASSERT_EQ(::link(dir.file("a").c_str(), dir.file("b").c_str()), 0);
  const auto a = file_metadata(dir.file("a")).value().value();
  EXPECT_EQ(file_metadata(dir.file("b")).value()->identity, a.identity);
  EXPECT_NE(file_metadata(dir.file("other")).value()->identity, a.identity);
  auto opened = File::open_read(dir.file("b"));
  ASSERT_TRUE(opened);
  // The File overload returns the metadata directly, with no optional, since an open file always
  // exists.
  const auto by_descriptor = file_metadata(*opened);
  ASSERT_TRUE(by_descriptor);
  EXPECT_EQ(by_descriptor->identity, a.identity);
  EXPECT_EQ(by_descriptor->size, 3u);
  EXPECT_EQ(by_descriptor->kind, FileKind::kRegular);
}

}  // namespace
}  // namespace qm::platform
