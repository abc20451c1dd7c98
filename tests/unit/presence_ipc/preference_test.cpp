/*
 * Checks reading and saving the on/off presence preference kept as discord-presence.json under the
 * data root. Reading treats a missing file as on, accepts only two exact record shapes, and
 * reports anything else with one fixed error text. Saving creates the root if needed, writes the
 * record through a temporary sibling that is then renamed, and calls the wake callback only after
 * a successful save.
 */
#include "presence_ipc/preference.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace qm::presence_ipc {
namespace {

// Errors are compared as exact strings, so these texts must match the module's wording byte for
// byte.
constexpr char kUnreadable[] = "Не удалось прочитать настройки Discord";
constexpr char kNotSaved[] = "Не удалось сохранить настройки Discord";

Result<std::filesystem::path> root_of(const test::TempDir& dir) {
  return std::filesystem::path(dir.path());
}

TEST(PresencePreference, IsOnWithoutAFile) {
  test::TempDir dir;
  EXPECT_EQ(discord_presence_enabled(root_of(dir)), true);
}

TEST(PresencePreference, ReadsOnlyTheExactRecord) {
  // Only two shapes are accepted: an object whose sole key is "enabled" holding a bool, or a
  // one-element array holding a bool. Extra keys, a string "true", other array lengths, empty text
  // and non-JSON all give kUnreadable.
  const std::vector<std::pair<std::string, Result<bool>>> cases = {
      {R"({"enabled":false})", false},
      {R"({"enabled":true})", true},
      {R"([false])", false},
      {R"({"enabled":true,"extra":1})", fail(kUnreadable)},
      {R"({})", fail(kUnreadable)},
      {R"([])", fail(kUnreadable)},
      {R"([true,false])", fail(kUnreadable)},
      {R"("true")", fail(kUnreadable)},
      {R"({"enabled":"true"})", fail(kUnreadable)},
      {"", fail(kUnreadable)},
      {"garbage", fail(kUnreadable)},
  };
  for (const auto& [text, expected] : cases) {
    test::TempDir dir;
    test::write_test_file(dir / "discord-presence.json", text);
    EXPECT_EQ(discord_presence_enabled(root_of(dir)), expected) << text;
  }
  test::TempDir dir;
  // A directory standing at the record's path is an unreadable record, not the missing-file
  // default.
  std::filesystem::create_directory(dir / "discord-presence.json");
  EXPECT_EQ(discord_presence_enabled(root_of(dir)), Result<bool>(fail(kUnreadable)));
}

TEST(PresencePreference, PassesTheDataRootsTextOn) {
  // The data root's own error text comes back unchanged instead of kUnreadable.
  EXPECT_EQ(discord_presence_enabled(fail("XDG_DATA_HOME и HOME отсутствуют")),
            Result<bool>(fail("XDG_DATA_HOME и HOME отсутствуют")));
}

TEST(PresencePreference, SavesTheExactRecordAndWakesTheWorker) {
  test::TempDir dir;
  // Neither directory exists yet, so saving must create the whole chain.
  const auto root = std::filesystem::path(dir.path()) / "made" / "here";
  int wakes = 0;
  // The wake callback runs once per successful save; reading back false then proves the saved
  // record is the one that is read.
  ASSERT_TRUE(save_discord_presence(root, false, [&] { ++wakes; }));
  EXPECT_EQ(test::read_test_file(root / "discord-presence.json"), R"({"enabled":false})");
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(discord_presence_enabled(root), false);
  ASSERT_TRUE(save_discord_presence(root, true, [&] { ++wakes; }));
  EXPECT_EQ(test::read_test_file(root / "discord-presence.json"), R"({"enabled":true})");
  // Only the record itself is left: every temporary sibling is gone.
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

TEST(PresencePreference, AFailedSaveLeavesWhatWasThereAndWakesNobody) {
  int wakes = 0;
  auto wake = [&] { ++wakes; };
  // The data root cannot be made: a file stands in its way.
  test::TempDir blocked;
  // A plain file occupies the root path, so the directories cannot be created.
  test::write_test_file(blocked / "root", "a file");
  EXPECT_EQ(save_discord_presence(blocked / "root", false, wake), Result<void>(fail(kNotSaved)));

  // The rename cannot replace what holds the record's name.
  test::TempDir dir;
  // A non-empty directory holds the record's name, so the rename fails. Its contents must survive,
  // the temporary file must be removed and the worker must not be woken.
  test::write_test_file(dir / "discord-presence.json" / "kept", "x");
  EXPECT_EQ(save_discord_presence(root_of(dir), false, wake), Result<void>(fail(kNotSaved)));
  EXPECT_EQ(test::read_test_file(dir / "discord-presence.json" / "kept"), "x");
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u) << "a temporary sibling was left behind";
  EXPECT_EQ(wakes, 0);
}

}  // namespace
}  // namespace qm::presence_ipc
