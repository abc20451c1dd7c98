#include "update/base/file_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/hash.h"
#include "tests/support/faulty_file_operations.h"
#include "tests/support/temp_dir.h"

namespace qm::update {
namespace {

Entry entry_for(const std::string& content) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
  return Entry{
      .path = "mods/a.jar", .size = content.size(), .sha256 = sha256_hex({bytes, content.size()})};
}

TEST(CheckFileHash, Table) {
  test::TempDir dir;
  test::write_test_file(dir.file("file"), "content");
  std::filesystem::create_directory(dir.file("folder"));
  std::filesystem::create_symlink(dir.file("file"), dir.file("link"));
  ::mkfifo(dir.file("fifo").c_str(), 0600);

  const Entry right = entry_for("content");
  Entry other_digest = right;
  other_digest.sha256 = entry_for("CONTENT").sha256;
  Entry other_size = right;
  other_size.size = 6;

  struct Case {
    std::string name;
    Entry entry;
    std::string expected;  // "match", "no match" or the failure text
  };
  const std::string not_regular = "Управляемый путь не является обычным файлом";
  const Case cases[] = {
      {"file", right, "match"},
      {"file", other_digest, "no match"},
      {"missing", right, "no match"},
      {"folder", right, not_regular},
      // A link is never followed, even to a file with the right content.
      {"link", right, not_regular},
      {"fifo", right, not_regular},
  };
  for (const Case& c : cases) {
    Result<bool> got = check_file_hash(dir.file(c.name), c.entry);
    EXPECT_EQ(got ? (*got ? "match" : "no match") : got.error(), c.expected) << c.name;
  }
}

TEST(CheckFileHash, WrongSizeIsNoMatchWithoutReadingTheFile) {
  test::TempDir dir;
  test::write_test_file(dir.file("file"), "content");
  ASSERT_EQ(::chmod(dir.file("file").c_str(), 0), 0);
  Entry entry = entry_for("content!");
  // Root can open any file, so reading is detected by the size check alone: an unreadable file
  // of the wrong size still answers "no match" without an open error.
  EXPECT_EQ(check_file_hash(dir.file("file"), entry), Result<bool>(false));
}

TEST(WriteFileAtomically, SiblingIsTheTargetWithTheExtensionNext) {
  EXPECT_EQ(state_temp_path("/d/.quelmarin/journal.json"), "/d/.quelmarin/journal.next");
  EXPECT_EQ(state_temp_path("/d/.quelmarin/receipt.json"), "/d/.quelmarin/receipt.next");
  EXPECT_EQ(state_temp_path("/d/state"), "/d/state.next");
}

TEST(WriteFileAtomically, ReplacesTheTargetAndLeavesNoSibling) {
  test::TempDir dir;
  const std::string journal = dir.file("journal.json");
  test::write_test_file(journal, "old and longer");
  ASSERT_TRUE(write_file_atomically(journal, "new", platform::system_file_operations()));
  EXPECT_EQ(test::read_test_file(journal), "new");
  EXPECT_FALSE(std::filesystem::exists(dir.file("journal.next")));
}

TEST(WriteFileAtomically, LeftoverSiblingIsOverwritten) {
  test::TempDir dir;
  test::write_test_file(dir.file("journal.next"), "half of an interrupted write");
  ASSERT_TRUE(
      write_file_atomically(dir.file("journal.json"), "{}", platform::system_file_operations()));
  EXPECT_EQ(test::read_test_file(dir.file("journal.json")), "{}");
}

TEST(WriteFileAtomically, UnsafeSiblingIsRefusedAndTheTargetKept) {
  test::TempDir dir;
  const std::string journal = dir.file("journal.json");
  test::write_test_file(journal, "kept");
  std::filesystem::create_directory(dir.file("journal.next"));
  EXPECT_EQ(write_file_atomically(journal, "new", platform::system_file_operations()).error(),
            "Небезопасный state temporary file");
  std::filesystem::remove(dir.file("journal.next"));
  std::filesystem::create_symlink(dir.file("elsewhere"), dir.file("journal.next"));
  EXPECT_EQ(write_file_atomically(journal, "new", platform::system_file_operations()).error(),
            "Небезопасный state temporary file");
  EXPECT_EQ(test::read_test_file(journal), "kept");
  EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere")));
}

TEST(WriteFileAtomically, FailuresAreTold) {
  test::TempDir dir;
  // No folder to create the sibling in.
  EXPECT_EQ(write_file_atomically(dir.file("missing/journal.json"), "x",
                                  platform::system_file_operations())
                .error(),
            "Не удалось сохранить состояние обновления");
  // A non-empty folder in place of the target cannot be replaced.
  test::write_test_file(dir.file("receipt.json/keep"), "x");
  EXPECT_EQ(write_file_atomically(dir.file("receipt.json"), "x", platform::system_file_operations())
                .error(),
            "Не удалось атомарно сохранить состояние обновления");
  EXPECT_EQ(test::read_test_file(dir.file("receipt.json/keep")), "x");
}

// Each step of the write fails in turn through the file-operation seam: before the rename the
// target keeps its old bytes; a failed folder sync after it is still a failed save, because the
// journal's durability is what recovery rests on.
TEST(WriteFileAtomically, EveryFailingStepIsToldAndOnlyTheRenameChangesTheTarget) {
  struct Case {
    const char* step;
    std::string text;
    std::string target_after;
  };
  const Case cases[] = {
      {"open the sibling", "Не удалось сохранить состояние обновления", "old"},
      {"write", "Не удалось сохранить состояние обновления", "old"},
      {"flush", "Не удалось сохранить состояние обновления", "old"},
      {"rename", "Не удалось атомарно сохранить состояние обновления", "old"},
      {"sync the folder", "Не удалось атомарно сохранить состояние обновления", "new"},
  };
  for (std::uint64_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].step);
    test::TempDir dir;
    test::write_test_file(dir.file("journal.json"), "old");
    test::FaultyFileOperations files;
    files.arm(k, test::Fault::kFail);
    const auto result = write_file_atomically(dir.file("journal.json"), "new", files);
    const std::uint64_t operations = files.operation_count();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), cases[k].text);
    EXPECT_EQ(test::read_test_file(dir.file("journal.json")), cases[k].target_after);
    EXPECT_EQ(operations, k + 1);  // nothing is attempted after the failing step
  }
}

}  // namespace
}  // namespace qm::update
