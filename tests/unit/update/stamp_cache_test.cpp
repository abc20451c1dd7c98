#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update/test_release.h"
#include "update/cache/asset_cache.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;

const std::string kAsset = "assets/objects/ab/ab" + std::string(38, '0');
constexpr std::uint64_t kNow = 1'700'000'000;

class StampCache : public ::testing::Test {
 protected:
  StampCache() : clock_(static_cast<std::int64_t>(kNow) * 1000) {
    test::write_test_file(root_ / kAsset, "asset v1");
    entry_ = {.path = kAsset, .size = 8, .sha256 = test::sha256_of("asset v1")};
  }
  fs::path index_file() const { return root_ / ".quelmarin/asset-index-v1.json"; }

  // A record proven `age` seconds ago; then the file's bytes change behind the cache's back
  // with its size and times kept, so only a hash can tell.
  void record_then_tamper(std::int64_t age) {
    const Stamp stamp = *file_stamp(root_ / kAsset);
    const Record record{entry_.sha256, stamp, static_cast<std::uint64_t>(kNow - age)};
    test::write_test_file(index_file(), serialize_index({{kAsset, record}}));
    struct stat before {};
    ASSERT_EQ(::stat((root_ / kAsset).c_str(), &before), 0);
    {
      const int fd = ::open((root_ / kAsset).c_str(), O_WRONLY);
      ASSERT_EQ(::pwrite(fd, "ASSET", 5, 0), 5);
      ::close(fd);
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / kAsset).c_str(), times, 0), 0);
    ASSERT_EQ(*file_stamp(root_ / kAsset), stamp);
  }

  test::TempDir root_;
  test::ManualClock clock_;
  Entry entry_;
};

TEST_F(StampCache, RecordIsTrustedForLessThanAWeekAndOnlyWithoutAFullCheck) {
  struct Case {
    const char* name;
    std::int64_t age;
    bool full_check;
    bool kept_unhashed;
  };
  const Case cases[] = {
      {"604,799 s old", 604799, false, true},
      {"604,800 s old", 604800, false, false},
      {"verified in the future", -1, false, false},
      {"full check", 604799, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_test_file(root_ / kAsset, "asset v1");
    record_then_tamper(c.age);
    auto cache = load_asset_index(root_.path(), c.full_check, clock_);
    UpdateStatusHandle status;

    const auto fetch = verify_local_files(root_.path(), {&entry_, 1}, status, 2, *cache);

    ASSERT_TRUE(fetch) << fetch.error();
    EXPECT_EQ(fetch->empty(), c.kept_unhashed);
    EXPECT_EQ(status.get().cached_files, c.kept_unhashed ? 1u : 0u);
    EXPECT_EQ(status.get().verified_bytes, c.kept_unhashed ? 0u : 8u);
    EXPECT_EQ(cache->index_records.empty(), c.full_check);
    if (c.kept_unhashed) {
      // Kept with its old time, so the file is hashed again within the week.
      EXPECT_EQ(cache->verified_records.get().at(kAsset).verified, kNow - 604799);
    }
  }
}

TEST_F(StampCache, IndexReaderTable) {
  const std::string sha = std::string(64, 'a');
  const std::string record =
      R"({"sha":")" + sha + R"(","stamp":{"size":8,"modified":5,"created":null},"verified":7})";
  struct Case {
    const char* name;
    std::string text;
    std::size_t records;  // 0: unreadable
  };
  const Case cases[] = {
      {"object form", R"({"records":{"a":)" + record + "}}", 1},
      {"array forms", R"([{"a":[")" + sha + R"(",[8,5,6],7]}])", 1},
      {"extra keys",
       R"({"x":1,"records":{"a":{"sha":")" + sha +
           R"(","y":2,"stamp":{"size":8,"modified":5,"z":3},"verified":7}}})",
       1},
      {"created missing",
       R"({"records":{"a":{"sha":")" + sha + R"(","stamp":{"size":8,"modified":5},"verified":7}}})",
       1},
      {"repeated path keeps the later record", R"({"records":{"a":{},"a":)" + record + "}}", 1},
      {"repeated unknown key",
       R"({"records":{"a":{"sha":")" + sha +
           R"(","y":1,"y":2,"stamp":{"size":8,"modified":5},"verified":7}}})",
       1},
      {"stamp without modified",
       R"({"records":{"a":{"sha":")" + sha + R"(","stamp":{"size":8},"verified":7}}})", 0},
      {"repeated record key",
       R"({"records":{"a":{"sha":"x","sha":")" + sha +
           R"(","stamp":{"size":8,"modified":5},"verified":7}}})",
       0},
      {"repeated stamp key",
       R"({"records":{"a":{"sha":")" + sha +
           R"(","stamp":{"size":8,"size":8,"modified":5},"verified":7}}})",
       0},
      {"repeated records", R"({"records":{},"records":{"a":)" + record + "}}", 0},
      {"number above 2^64",
       R"({"records":{"a":{"sha":")" + sha +
           R"(","stamp":{"size":8,"modified":18446744073709551616},"verified":7}}})",
       0},
      {"short array record", R"({"records":{"a":[")" + sha + R"(",[8,5],7]}})", 0},
      {"trailing text", R"({"records":{}} x)", 0},
  };
  for (const Case& c : cases) {
    const auto read = read_index(c.text);
    EXPECT_EQ(read ? read->size() : 0u, c.records) << c.name;
  }
  const auto later = read_index(cases[4].text).value();
  EXPECT_EQ(later.at("a").sha, sha);
  const auto arrays = read_index(cases[1].text).value();
  EXPECT_EQ(arrays.at("a").stamp, (Stamp{.size = 8, .modified = 5, .created = 6}));
}

TEST_F(StampCache, IndexOfMoreThanFourMebibytesIsIgnoredWhole) {
  const Record record{entry_.sha256, *file_stamp(root_ / kAsset), kNow};
  const std::string text = serialize_index({{kAsset, record}});
  for (const std::size_t size : {std::size_t{4194304}, std::size_t{4194305}}) {
    test::write_test_file(index_file(), text + std::string(size - text.size(), ' '));
    EXPECT_EQ(load_asset_index(root_.path(), false, clock_)->index_records.size(),
              size == 4194304 ? 1u : 0u)
        << size;
  }
}

// Every file is examined even after one failed; the failure of the lowest index is the answer.
TEST_F(StampCache, LowestFailingIndexWinsAfterAllFilesWereChecked) {
  std::vector<Entry> entries;
  for (int i = 0; i < 12; ++i) {
    entries.push_back({.path = "libraries/f" + std::to_string(i) + ".jar",
                       .size = 1,
                       .sha256 = std::string(64, '0')});
  }
  fs::create_directories(root_ / "libraries/f3.jar");  // a folder where a file belongs
  fs::create_directories(root_ / "elsewhere");
  entries[10].path = "versions/x/f10.jar";
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "versions");
  UpdateStatusHandle status;
  auto cache = load_asset_index(root_.path(), true, clock_);

  const auto fetch = verify_local_files(root_.path(), entries, status, 2, *cache);

  ASSERT_FALSE(fetch);
  EXPECT_EQ(fetch.error(), "Небезопасный управляемый файл");
  EXPECT_EQ(status.get().checked_files, 12u);
}

}  // namespace
}  // namespace qm::update
