#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update/test_release.h"
#include "update/base/messages.h"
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

  // The index holding the asset's record of now, proven a second ago.
  void record_now() {
    const Record record{entry_.sha256, *file_stamp(root_ / kAsset), kNow - 1};
    test::write_test_file(index_file(), serialize_index({{kAsset, record}}));
  }

  // The launch run over the one asset: "keep", "download" or the text of its refusal.
  std::string launch_run(const Clock& clock, std::size_t threads = 2) {
    auto cache = load_asset_index(root_.path(), false, clock);
    UpdateStatusHandle status;
    const auto fetch = verify_local_files(root_.path(), {&entry_, 1}, status, threads, *cache);
    cached_ = status.get().cached_files;
    if (!fetch) return fetch.error();
    return fetch->empty() ? "keep" : "download";
  }

  test::TempDir root_;
  test::ManualClock clock_;
  Entry entry_;
  std::size_t cached_ = 0;  // what the last launch run kept by its stamp
};

// A clock that runs `action` at its first reading: the launch run reads it as it keeps a file,
// after the file's stamp was taken.
class ClockThatActs final : public Clock {
 public:
  ClockThatActs(std::int64_t unix_ms, std::function<void()> action)
      : unix_ms_(unix_ms), action_(std::move(action)) {}
  std::int64_t now_unix_ms() const override {
    std::call_once(once_, action_);
    return unix_ms_;
  }
  std::chrono::steady_clock::time_point monotonic_now() const override { return {}; }

 private:
  std::int64_t unix_ms_;
  std::function<void()> action_;
  mutable std::once_flag once_;
};

// Whatever took the place of a recorded asset object, the launch run keeps it by its stamp only
// when the name leads to it through no link, inside the data root; a link keeps its refusal
// even where the file it leads to carries the recorded stamp.
TEST_F(StampCache, LaunchRunKeepsByStampOnlyTheUnchangedFileReachedWithoutLinks) {
  const fs::path folder = root_ / "assets/objects/ab";
  struct Case {
    const char* name;
    std::function<void(const fs::path& outside)> arrange;
    std::string expected;
    bool cached;
  };
  const Case cases[] = {
      {"unchanged", [](const fs::path&) {}, "keep", true},
      {"written again with the same size",
       [&](const fs::path&) {
         test::write_test_file(root_ / kAsset, "ASSET v1");
         const timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / kAsset).c_str(), times, 0), 0);
       },
       "download", false},
      {"moved out, a link in its place",
       [&](const fs::path& outside) {
         fs::rename(root_ / kAsset, outside / "asset");
         fs::create_symlink(outside / "asset", root_ / kAsset);
       },
       std::string(messages::kLinkInManagedPath), false},
      {"its folder moved out, a link in its place",
       [&](const fs::path& outside) {
         fs::rename(folder, outside / "ab");
         fs::create_directory_symlink(outside / "ab", folder);
       },
       std::string(messages::kLinkInManagedPath), false},
      {"the assets folder moved out, a link in its place",
       [&](const fs::path& outside) {
         fs::rename(root_ / "assets", outside / "assets");
         fs::create_directory_symlink(outside / "assets", root_ / "assets");
       },
       std::string(messages::kLinkInManagedPath), false},
      {"a folder in its place",
       [&](const fs::path&) {
         fs::remove(root_ / kAsset);
         fs::create_directory(root_ / kAsset);
       },
       std::string(messages::kUnsafeManagedFile), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "assets");
    const test::TempDir outside;
    test::write_test_file(root_ / kAsset, "asset v1");
    record_now();
    c.arrange(outside.path());

    EXPECT_EQ(launch_run(clock_), c.expected);
    EXPECT_EQ(cached_, c.cached ? 1u : 0u);
    fs::remove_all(root_ / "assets");
  }
}

// The asset's folder is opened once per run and used for every object in it: a folder swapped
// for a link while the run goes on fails what was kept through it, as a file changed while it is
// hashed does.
TEST_F(StampCache, FolderSwappedDuringTheLaunchRunFailsWhatWasKeptThroughIt) {
  const test::TempDir outside;
  const fs::path folder = root_ / "assets/objects/ab";
  record_now();
  const ClockThatActs clock(static_cast<std::int64_t>(kNow) * 1000, [&] {
    fs::rename(folder, outside / "ab");
    fs::create_directory_symlink(outside / "ab", folder);
  });

  EXPECT_EQ(launch_run(clock, 1), messages::kChangedDuringCheck);
  // The next run meets the link from the start.
  EXPECT_EQ(launch_run(clock_), messages::kLinkInManagedPath);
}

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
    // The index was read unless it was a full check; a record kept unhashed moved on from it.
    EXPECT_EQ(cache->index_records.empty(), c.full_check || c.kept_unhashed);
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
