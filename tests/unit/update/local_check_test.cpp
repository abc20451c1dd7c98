/*
 * Tests verify_local_files, which compares one release entry with what lies at its path under a
 * root and returns either an error text, an empty list when the file can stay, or a non-empty list
 * when it must be fetched. Each case builds a fresh temporary tree with a root and a sibling
 * "outside" folder. It then arranges one state of the file and loads an asset index over the root
 * with a manual clock. The test checks the decision and also whether the cache's verified_records
 * gained a record, which only a kept managed entry may add, stamped with the file's current
 * file_stamp. A second check on the same cache overwrites that record with the new stamp and clock
 * time.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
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

// These labels share one comparison with the error texts in the loop below, so they must never
// equal any messages:: text.
constexpr std::string_view kKeep = "keep";
constexpr std::string_view kDownload = "download";

// What the check makes of one entry in each state its file can be in: kept, downloaded, or the
// text of the refusal. Files reached through a link or that are no regular file are decided
// exactly as the link check of the path decides them.
TEST(LocalCheck, EachStateOfAFileGivesItsDecisionOrText) {
  // Every entry is declared with this content's size and digest. "FILE BYTES" keeps the size of 10
  // but not the digest, and "short" changes the size, so each exercises a different mismatch.
  const std::string content = "file bytes";
  struct Case {
    const char* name;
    std::string path;
    EntryMode mode;
    // The outside folder lies beside the root, not under it, so links made by a case point out of
    // the managed tree.
    std::function<void(const fs::path& root, const fs::path& outside)> arrange;
    std::string_view expected;
  };
  const auto write = [&](const fs::path& path) { test::write_test_file(path, content); };
  const Case cases[] = {
      {"matching file", "libraries/a.jar", EntryMode::kManaged,
       [&](const fs::path& root, const fs::path&) { write(root / "libraries/a.jar"); }, kKeep},
      {"same size, other bytes", "libraries/a.jar", EntryMode::kManaged,
       [](const fs::path& root, const fs::path&) {
         test::write_test_file(root / "libraries/a.jar", "FILE BYTES");
       },
       kDownload},
      {"other size", "libraries/a.jar", EntryMode::kManaged,
       [](const fs::path& root, const fs::path&) {
         test::write_test_file(root / "libraries/a.jar", "short");
       },
       kDownload},
      {"missing file", "libraries/a.jar", EntryMode::kManaged,
       [](const fs::path& root, const fs::path&) { fs::create_directories(root / "libraries"); },
       kDownload},
      {"missing folder", "libraries/x/a.jar", EntryMode::kManaged,
       [](const fs::path&, const fs::path&) {}, kDownload},
      {"link to a matching file", "libraries/a.jar", EntryMode::kManaged,
       [&](const fs::path& root, const fs::path& outside) {
         write(outside / "a.jar");
         fs::create_directories(root / "libraries");
         // The jar path is itself the link; its target matches size and digest, yet the entry is
         // refused instead of kept.
         fs::create_symlink(outside / "a.jar", root / "libraries/a.jar");
       },
       messages::kLinkInManagedPath},
      {"linked folder", "libraries/a.jar", EntryMode::kManaged,
       [&](const fs::path& root, const fs::path& outside) {
         write(outside / "a.jar");
         // Here the link is the "libraries" folder, and the jar is only reached through it.
         fs::create_directory_symlink(outside, root / "libraries");
       },
       messages::kLinkInManagedPath},
      {"FIFO", "libraries/a.jar", EntryMode::kManaged,
       [](const fs::path& root, const fs::path&) {
         fs::create_directories(root / "libraries");
         // Mode 0600 puts a named pipe at the jar's path; a failed mkfifo ends only this lambda,
         // not the loop.
         ASSERT_EQ(::mkfifo((root / "libraries/a.jar").c_str(), 0600), 0);
       },
       messages::kNotARegularFile},
      {"folder", "libraries/a.jar", EntryMode::kManaged,
       [](const fs::path& root, const fs::path&) {
         // A folder at the entry's own path gives kUnsafeManagedFile, a different text from the
         // one the FIFO gets.
         fs::create_directories(root / "libraries/a.jar");
       },
       messages::kUnsafeManagedFile},
      // Nothing exists below a plain file; the apply, which cannot make the folder, says so.
      {"file where a folder belongs", "libraries/a.jar", EntryMode::kManaged,
       [](const fs::path& root, const fs::path&) {
         test::write_test_file(root / "libraries", "x");
       },
       kDownload},
      {"name with a colon", "libraries/a:b.jar", EntryMode::kManaged,
       [&](const fs::path& root, const fs::path&) { write(root / "libraries/a:b.jar"); },
       messages::kUnsafeUpdatePath},
      {"seed with other bytes", "instances/alpha/config/a.toml", EntryMode::kSeed,
       [](const fs::path& root, const fs::path&) {
         // A seed is kept once something is there, even with bytes that do not match its digest.
         test::write_test_file(root / "instances/alpha/config/a.toml", "mine");
       },
       kKeep},
      {"missing seed", "instances/alpha/config/a.toml", EntryMode::kSeed,
       [](const fs::path&, const fs::path&) {}, kDownload},
      {"seed that is a folder", "instances/alpha/config/a.toml", EntryMode::kSeed,
       [](const fs::path& root, const fs::path&) {
         // Even a folder at a seed path counts as present and is kept.
         fs::create_directories(root / "instances/alpha/config/a.toml");
       },
       kKeep},
      {"seed that is a link", "instances/alpha/config/a.toml", EntryMode::kSeed,
       [&](const fs::path& root, const fs::path& outside) {
         write(outside / "a.toml");
         fs::create_directories(root / "instances/alpha/config");
         // Seed mode does not relax the link rule: a link at the path is refused as it would be
         // for a managed file.
         fs::create_symlink(outside / "a.toml", root / "instances/alpha/config/a.toml");
       },
       messages::kLinkInManagedPath},
  };
  for (const Case& c : cases) {
    // A fresh TempDir for each case keeps files, links and the cache from leaking into the next
    // case.
    test::TempDir base;
    const fs::path root = base / "root";
    fs::create_directories(root);
    fs::create_directories(base / "outside");
    c.arrange(root, base / "outside");
    const Entry entry{
        .path = c.path, .size = content.size(), .sha256 = test::sha256_of(content), .mode = c.mode};
    test::ManualClock clock(1'700'000'000'000);
    auto cache = load_asset_index(root, true, clock);
    UpdateStatusHandle status;

    // The entry goes in as a one-element span; the result holds either an error string or the list
    // of entries to fetch.
    const auto fetch = verify_local_files(root, {&entry, 1}, status, 2, *cache);

    // The three outcomes map to one string: for example the "other size" case yields a non-empty
    // list and so reads "download".
    const std::string got = !fetch           ? fetch.error()
                            : fetch->empty() ? std::string(kKeep)
                                             : std::string(kDownload);
    EXPECT_EQ(got, c.expected) << c.name;
    // A record proves a managed file matched; seeds, downloads and refusals must leave
    // verified_records without this path.
    const bool proven = c.mode == EntryMode::kManaged && c.expected == kKeep;
    EXPECT_EQ(cache->verified_records.get().contains(c.path), proven) << c.name;
    if (proven) {
      // The stored stamp must equal file_stamp taken now, after the check, so the record describes
      // the file as it lies on disk.
      EXPECT_EQ(cache->verified_records.get()[c.path].stamp, file_stamp(root / c.path).value())
          << c.name;
    }
  }
}

// A second check on the same cache replaces the record it made before, so the launch compares
// the file with its stamp of now, not of the earlier check.
TEST(LocalCheck, CheckingAgainReplacesTheEarlierRecord) {
  test::TempDir root;
  const std::string content = "file bytes";
  test::write_test_file(root / "libraries/a.jar", content);
  const Entry entry{
      .path = "libraries/a.jar", .size = content.size(), .sha256 = test::sha256_of(content)};
  test::ManualClock clock(1'700'000'000'000);
  auto cache = load_asset_index(root.path(), true, clock);
  UpdateStatusHandle status;
  // The first check keeps the file and writes its first record.
  ASSERT_TRUE(verify_local_files(root.path(), {&entry, 1}, status, 2, *cache));
  const Stamp first = cache->verified_records.get().at(entry.path).stamp;

  // Moving the write time back an hour changes the stamp but not the bytes, so the second check
  // still keeps the file.
  fs::last_write_time(root / "libraries/a.jar",
                      fs::last_write_time(root / "libraries/a.jar") - std::chrono::hours(1));
  // Advancing the clock makes the second record's verified time differ from the first's.
  clock.advance(std::chrono::seconds(5));
  ASSERT_TRUE(verify_local_files(root.path(), {&entry, 1}, status, 2, *cache));

  const Record record = cache->verified_records.get().at(entry.path);
  EXPECT_NE(record.stamp, first);
  EXPECT_EQ(record.stamp, file_stamp(root / "libraries/a.jar").value());
  // The clock began at 1'700'000'000'000 and moved 5 s, i.e. 5'000 of its units, to
  // 1'700'000'005'000; the record holds that divided by 1000, 1'700'000'005.
  EXPECT_EQ(record.verified, 1'700'000'005u);
}

}  // namespace
}  // namespace qm::update
