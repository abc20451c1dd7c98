/*
 * Tests sha256_file, which hashes a whole file by path, and sha256_of_first, which hashes the
 * leading bytes of an open File. Both are checked against sha256 of the same bytes in memory,
 * along with the errors they report.
 */
#include "platform/file_hash.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/encoding.h"
#include "tests/support/temp_dir.h"

namespace qm::platform {
namespace {

class Sha256File : public testing::Test {
 protected:
  test::TempDir dir_;
};

TEST_F(Sha256File, HashesTheWholeContentAcrossBlockBoundaries) {
  // Sizes around the 256 KiB read block.
  for (const std::size_t size : {0ul, 1ul, 262143ul, 262144ul, 262145ul, 3 * 262144ul + 17}) {
    std::string content(size, '\0');
    // The i / 251 term shifts the pattern, so equal stretches of the file differ; the cast keeps
    // only the low byte.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 + i / 251);
    const auto path = dir_ / ("f" + std::to_string(size));
    test::write_test_file(path, content);
    const auto digest = sha256_file(path);
    ASSERT_TRUE(digest.has_value()) << describe(digest.error());
    EXPECT_EQ(*digest, sha256(as_bytes(content))) << size;
  }
}

// The first bytes of a file and nothing after them: what follows is still there to read.
TEST_F(Sha256File, HashesOnlyTheFirstBytesAskedFor) {
  std::string content(2 * 262144 + 100, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13 + i / 97);
  const auto path = dir_ / "file";
  test::write_test_file(path, content);
  for (const std::size_t bytes :
       {0ul, 5ul, 262144ul, 262150ul, content.size(), content.size() + 9}) {
    auto file = File::open_read(path.string());
    ASSERT_TRUE(file) << describe(file.error());
    const auto digest = sha256_of_first(*file, bytes);
    ASSERT_TRUE(digest.has_value()) << describe(digest.error());
    const std::string first = content.substr(0, bytes);
    EXPECT_EQ(*digest, sha256(as_bytes(first))) << bytes;
    // The file position is left right after the hashed bytes, so reading on returns the rest,
    // which is empty once the whole file was hashed.
    EXPECT_EQ(file->read_all().value(), content.substr(first.size())) << bytes;
  }
}

TEST_F(Sha256File, ReportsWhatFailed) {
  // A missing file fails at open with ENOENT and the path.
  EXPECT_EQ(sha256_file(dir_ / "missing").error(), (OsError{"open", ENOENT, dir_.file("missing")}));
  // A folder opens but fails at read with EISDIR, and this error carries no path.
  EXPECT_EQ(sha256_file(dir_.path()).error(), (OsError{"read", EISDIR, {}}));
}

}  // namespace
}  // namespace qm::platform
