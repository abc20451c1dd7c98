/*
 * Checks the update journal reader, rollback of a failed install and recovery from a journal. The
 * fixture signs an old and a new envelope over five library files with the same paths but
 * different contents, writes the old files under the root and keeps the old envelope as the
 * receipt. stage() writes the new contents into staging and records each one as verified in the
 * cache, except the one left unproven. install_staged_release then fails at the unproven file and
 * rolls back. Faults armed in files_ interrupt that rollback, and recover_update finishes it from
 * journal.json.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/json_write.h"
#include "tests/support/faulty_file_operations.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_config.h"
#include "tests/support/update/test_release.h"
#include "update/journal.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;
using test::ReleaseFile;

constexpr const char* kOrigin = "http://127.0.0.1:8080";

const std::vector<ReleaseFile> kOld = {
    {"libraries/f0.jar", "old 0"}, {"libraries/f1.jar", "old 1"}, {"libraries/f2.jar", "old 2"},
    {"libraries/f3.jar", "old 3"}, {"libraries/f4.jar", "old 4"},
};
const std::vector<ReleaseFile> kNew = {
    {"libraries/f0.jar", "new 0"}, {"libraries/f1.jar", "new 1"}, {"libraries/f2.jar", "new 2"},
    {"libraries/f3.jar", "new 3"}, {"libraries/f4.jar", "new 4"},
};

class JournalAndRecovery : public ::testing::Test {
 protected:
  JournalAndRecovery() {
    // The config base is the origin plus a slash, and the signer's public key is installed so both
    // envelopes verify on this channel.
    Config config = test::make_config(std::string(kOrigin) + "/");
    config.release_public_key = signer_.public_key_hex();
    channel_ = release_channel(config).value();
    old_text_ = test::sign_envelope(test::make_manifest(kOrigin, kOld, 1, "alpha-1"), signer_);
    new_text_ = test::sign_envelope(test::make_manifest(kOrigin, kNew, 2, "alpha-2"), signer_);
    old_ = read_envelope_text(old_text_).value();
    new_ = read_envelope_text(new_text_).value();
    // stage() pairs new_manifest_.files[i] with kNew[i], so it relies on the manifest listing
    // files in kNew's order.
    new_manifest_ = verify_release_envelope(new_, channel_).value();
    for (const ReleaseFile& file : kOld) test::write_test_file(root_ / file.path, file.content);
    test::write_test_file(receipt(), old_text_);
  }

  fs::path receipt() const { return root_ / ".quelmarin/receipt.json"; }
  fs::path journal() const { return root_ / ".quelmarin/journal.json"; }
  // Reads from disk every path of the old release, so comparing with tree_of(kOld) checks that all
  // five files hold their old content.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const ReleaseFile& file : kOld) out[file.path] = test::read_test_file(root_ / file.path);
    return out;
  }
  static std::map<std::string, std::string> tree_of(const std::vector<ReleaseFile>& release) {
    std::map<std::string, std::string> out;
    for (const ReleaseFile& file : release) out[file.path] = file.content;
    return out;
  }
  void write_journal(const std::string& text) { test::write_test_file(journal(), text); }
  // Object-form journal, not yet committed, with the old envelope as previous and the new one as
  // target unless another target text is given.
  std::string journal_with(const std::string& changes, const std::string& target = "") const {
    return R"({"previous":)" + old_text_ + R"(,"target":)" + (target.empty() ? new_text_ : target) +
           R"(,"changes":)" + changes + R"(,"committed":false})";
  }

  // Stages the new release and proves each staged file, except `unproven`, as the pipeline does.
  InstallPlan stage(std::optional<std::size_t> unproven = std::nullopt) {
    staging_ = root_ / ".quelmarin/staging";
    fs::create_directories(staging_ / "backup");
    for (std::size_t i = 0; i < kNew.size(); ++i) {
      // Each staged file is named by its index with ".part".
      const fs::path staged = staging_ / (std::to_string(i) + ".part");
      test::write_test_file(staged, kNew[i].content);
      // A nullopt `unproven` never equals an index, so every file is proven. Otherwise that one
      // file gets no verification record.
      if (i != unproven) record_verified_file(cache_, new_manifest_.files[i], *file_stamp(staged));
    }
    // The plan fetches every manifest file and removes none.
    return InstallPlan{.target = &new_,
                       .target_manifest = &new_manifest_,
                       .previous = &old_,
                       .fetch = new_manifest_.files,
                       .obsolete = {},
                       .staging = staging_,
                       .receipt = receipt()};
  }

  test::TempDir root_;
  test::TestSigner signer_;
  ReleaseChannel channel_;
  std::string old_text_, new_text_;
  Envelope old_, new_;
  Manifest new_manifest_;
  fs::path staging_;
  AssetCache cache_;
  UpdateStatusHandle status_;
  test::FaultyFileOperations files_;
};

// The reader accepts both the object and array forms, and a missing previous or backup. It skips
// unknown keys in the journal and in changes, but refuses unknown envelope keys. Repeated keys are
// refused in the journal, in a change and in the envelope, yet tolerated inside the target's
// manifest.
TEST_F(JournalAndRecovery, ReaderTable) {
  const std::string target = new_text_;
  const std::string array_target =
      "[" + *canonical_json(new_.manifest) + ",\"" + new_.signature + "\"]";
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"object form",
       R"({"previous":null,"target":)" + target +
           R"(,"changes":[{"path":"a","backup":null}],"committed":true})",
       true},
      {"array forms", "[null," + array_target + R"(,[["a",".quelmarin/staging/backup/0"]],false])",
       true},
      {"previous and backup missing",
       R"({"target":)" + target + R"(,"changes":[{"path":"a"}],"committed":false})", true},
      {"unknown journal and change keys skipped",
       R"({"target":)" + target + R"(,"x":1,"changes":[{"path":"a","y":[1]}],"committed":false})",
       true},
      {"repeat inside the target's manifest",
       R"({"target":[)" +
           [&] {
             std::string m = *canonical_json(new_.manifest);
             // Inserting right after the opening brace adds a second "version" key ahead of the
             // canonical one.
             m.insert(1, R"("version":"alpha-x",)");
             return m;
           }() +
           ",\"" + new_.signature + R"("],"changes":[],"committed":false})",
       true},
      {"repeated journal key",
       R"({"target":)" + target + R"(,"changes":[],"committed":false,"committed":true})", false},
      {"repeated change key",
       R"({"target":)" + target + R"(,"changes":[{"path":"a","path":"b"}],"committed":false})",
       false},
      {"repeated envelope key",
       R"({"target":{"manifest":{},"signature":"a","signature":"b"},"changes":[],"committed":false})",
       false},
      {"unknown envelope key",
       R"({"target":{"manifest":{},"signature":"a","x":1},"changes":[],"committed":false})", false},
      {"target missing", R"({"changes":[],"committed":false})", false},
      {"change without path",
       R"({"target":)" + target + R"(,"changes":[{"backup":null}],"committed":false})", false},
      {"three-value journal array", "[null," + array_target + ",[]]", false},
      {"trailing garbage", R"({"target":)" + target + R"(,"changes":[],"committed":false} x)",
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_journal(c.text).has_value(), c.valid) << c.name;
  }
  // The array-form case: a null previous and a backup given as a string.
  const auto read = read_journal(cases[1].text).value();
  EXPECT_FALSE(read.previous);
  ASSERT_EQ(read.changes.size(), 1u);
  EXPECT_EQ(read.changes[0].backup, ".quelmarin/staging/backup/0");
  EXPECT_TRUE(same_envelope(read.target, new_));
}

// Refused journals are never acted upon: the journal stays, and so does every file the
// refusal comes before.
TEST_F(JournalAndRecovery, RefusedJournalsLeaveTheirChangesUndone) {
  // A real backup of f0 exists, so a journal wrongly acted on would overwrite f0 with "backup of
  // f0", and files() would show it.
  fs::create_directories(root_ / ".quelmarin/staging/backup");
  test::write_test_file(root_ / ".quelmarin/staging/backup/0", "backup of f0");
  std::string broken = new_text_;
  // Toggles one character near the end of the envelope text between 'a' and 'b', so it always
  // differs and the signature no longer verifies.
  broken[broken.size() - 3] = broken[broken.size() - 3] == 'a' ? 'b' : 'a';
  struct Case {
    const char* name;
    std::string journal;
    std::string text;
  };
  const Case cases[] = {
      {"target signature broken",
       journal_with(R"([{"path":"libraries/f0.jar","backup":".quelmarin/staging/backup/0"}])",
                    broken),
       "Подпись manifest недействительна"},
      {"path of neither release",
       journal_with(R"([{"path":"libraries/f0.jar","backup":".quelmarin/staging/backup/0"},)"
                    R"({"path":"libraries/other.jar","backup":null}])"),
       "Недопустимый recovery allowlist"},
      {"backupx folder",
       journal_with(R"([{"path":"libraries/f0.jar","backup":".quelmarin/staging/backupx/0"}])"),
       "Недопустимый recovery backup"},
      {"25-byte backup",
       journal_with(R"([{"path":"libraries/f0.jar","backup":".quelmarin/staging/backup"}])"),
       "Недопустимый recovery backup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_journal(c.journal);
    // No fault is armed, so each refusal comes from the journal's content alone.
    const auto result = recover_update(root_.path(), channel_, files_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.text);
    // The refused journal is left byte for byte, so a later recovery still sees it.
    EXPECT_EQ(test::read_test_file(journal()), c.journal);
    EXPECT_EQ(files(), tree_of(kOld));  // f0 not restored from its backup
    EXPECT_EQ(test::read_test_file(receipt()), old_text_);
  }
}

TEST_F(JournalAndRecovery, FailedApplyIsRolledBack) {
  // The third file is moved into place and then cannot be confirmed: the apply fails there.
  const InstallPlan plan = stage(2);

  const auto result = install_staged_release(root_.path(), channel_, status_, cache_, plan, files_);

  ASSERT_FALSE(result);
  // The third file was never proven, so the apply fails there and the files already moved in are
  // rolled back.
  EXPECT_EQ(result.error(), "Нет подтверждения установки");
  EXPECT_EQ(files(), tree_of(kOld));
  std::string expected_receipt;
  // The restored receipt is expected as the old envelope serialized again.
  ASSERT_TRUE(serialize_envelope(old_, expected_receipt));
  EXPECT_EQ(test::read_test_file(receipt()), expected_receipt);
  // A rollback that succeeds removes the journal.
  EXPECT_FALSE(fs::exists(journal()));
}

TEST_F(JournalAndRecovery, FailedRollbackBlocksUntilARecoverySucceeds) {
  const InstallPlan plan = stage(2);
  // Operations: 5 backups (0-4), the journal's write (5-9), then per file a folder and a rename:
  // f0 10-11, f1 12-13, f2 14-15 (its confirmation fails), so the recovery's first copy is 16
  // and the rename that puts it in place 17.
  files_.arm(17, test::Fault::kFail);

  const auto result = install_staged_release(root_.path(), channel_, status_, cache_, plan, files_);
  // Disarmed so that the later recovery runs without faults.
  files_.disarm();

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Ошибка применения и rollback; запуск заблокирован до recovery");
  ASSERT_TRUE(fs::exists(journal()));
  // The rollback stopped before restoring f0, so the tree is mixed and the journal stays to block
  // launches.
  EXPECT_EQ(test::read_test_file(root_ / "libraries/f0.jar"), "new 0");  // still mixed

  // Recovery from the journal restores all five old files and then removes the journal.
  ASSERT_TRUE(recover_update(root_.path(), channel_, files_));
  EXPECT_EQ(files(), tree_of(kOld));
  EXPECT_FALSE(fs::exists(journal()));
}

// With no room for a copy the backup itself goes back into place, so the rollback still succeeds;
// its permission bits come back with it, and running the recovery again changes nothing.
TEST_F(JournalAndRecovery, ARollbackWithoutRoomForACopyMovesTheBackupBack) {
  // Mode 0740 on f4 before staging, so the check below can see the backup's mode restored.
  fs::permissions(root_ / "libraries/f4.jar", fs::perms::owner_all | fs::perms::group_read);
  const InstallPlan plan = stage(2);
  // As above, the recovery's first copy (16): that of the last change, f4.
  files_.arm(16, test::Fault::kFail);

  const auto result = install_staged_release(root_.path(), channel_, status_, cache_, plan, files_);
  files_.disarm();

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Нет подтверждения установки");
  EXPECT_EQ(files(), tree_of(kOld));
  EXPECT_EQ(fs::status(root_ / "libraries/f4.jar").permissions(),
            fs::perms::owner_all | fs::perms::group_read);
  // The backup was moved, not copied, so it is gone from staging, and no restore.part is left
  // behind.
  EXPECT_FALSE(fs::exists(staging_ / "backup/4"));
  EXPECT_FALSE(fs::exists(staging_ / "restore.part"));
  EXPECT_FALSE(fs::exists(journal()));
  EXPECT_EQ(test::read_test_file(receipt()), old_text_);
}

}  // namespace
}  // namespace qm::update
