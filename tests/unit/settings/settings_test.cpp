/*
 * Tests the launcher settings file under the data root: loading with defaults for optional keys,
 * the strict reading rules, the exact saved bytes and the order of checks when saving. Each
 * fixture points XDG_DATA_HOME at a fresh temporary folder, so the file sits at
 * <temp>/Quelmarin/launcher-settings.json and nothing else is expected beside it. Reading failures
 * fall under two texts: values that read but lie outside the allowed game range, and input that
 * cannot be read at all.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "common/json.h"
#include "tests/support/fake_system_info.h"
#include "tests/support/temp_dir.h"

namespace qm::settings {
namespace {

constexpr std::uint64_t kGiBytes = 1ull << 30;

class SettingsFile : public ::testing::Test {
 protected:
  SettingsFile() { env_.set("XDG_DATA_HOME", home_.path()); }

  std::string root() const { return home_.path() + "/Quelmarin"; }
  std::string file() const { return root() + "/launcher-settings.json"; }
  void write(const std::string& text) const { test::write_test_file(file(), text); }
  // Lists the data root's entries by name, to prove that no temporary file is left after a save;
  // directory_iterator throws if the root does not exist.
  std::vector<std::string> names_in_root() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // Saves as if on a machine with the given RAM, 64 GiB by default, so the memory rule allows
  // every choice up to 16.
  Result<void> save(const Settings& s, std::uint64_t memory = 64 * kGiBytes) const {
    test::FakeSystemInfo system(memory);
    return save_settings(s, {env_, system});
  }

  test::TempDir home_;
  platform::MapEnvironment env_;
};

// Loading with no file creates neither the file nor the data root.
TEST_F(SettingsFile, NoFileGivesTheDefaultsAndMakesNothing) {
  Result<Settings> loaded = load_settings(env_);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, default_settings());
  EXPECT_FALSE(std::filesystem::exists(root()));
}

// memoryGb, width, height and hideAfterLaunch must be present; disabledMods, autoStart and
// diagnosticsEnabled take their defaults: three mods disabled and both flags on.
TEST_F(SettingsFile, MissingOptionalKeysTakeTheirDefaults) {
  write(R"({"memoryGb":8,"width":1600,"height":900,"hideAfterLaunch":true})");
  Settings expected{
      .disabled_mods = {OptionalMod::kIris, OptionalMod::kHorizons, OptionalMod::kReplay},
      .memory_gb = 8,
      .width = 1600,
      .height = 900,
      .hide_after_launch = true,
      .auto_start = true,
      .diagnostics_enabled = true};
  EXPECT_EQ(load_settings(env_).value(), expected);
}

TEST_F(SettingsFile, ReadingTable) {
  const std::string base = R"("width":1280,"height":720,"hideAfterLaunch":false)";
  struct Case {
    std::string text;
    std::string expected_error;  // empty: loads
  };
  const std::string unreadable = "Не удалось прочитать настройки";
  const std::string out_of_range = "Недопустимые параметры игры";
  // memoryGb must lie in 4..16 and width and height must form an accepted size (1280x1024 and the
  // swapped 900x1600 do not), else the range text. Too-large numbers, floats, strings, negatives,
  // repeated or unknown keys, null, unknown or wrongly cased mod names, a missing required key, an
  // array, trailing text and empty text are unreadable.
  const Case cases[] = {
      {R"({"memoryGb":3,)" + base + "}", out_of_range},
      {R"({"memoryGb":17,)" + base + "}", out_of_range},
      {R"({"memoryGb":8,"width":1280,"height":1024,"hideAfterLaunch":false})", out_of_range},
      {R"({"memoryGb":8,"width":900,"height":1600,"hideAfterLaunch":false})", out_of_range},
      // 300 would wrap to 44 in an unchecked u8; 260 would wrap to an accepted 4.
      {R"({"memoryGb":300,)" + base + "}", unreadable},
      {R"({"memoryGb":260,)" + base + "}", unreadable},
      {R"({"memoryGb":8.0,)" + base + "}", unreadable},
      {R"({"memoryGb":"8",)" + base + "}", unreadable},
      {R"({"memoryGb":-1,)" + base + "}", unreadable},
      {R"({"memoryGb":8,"memoryGb":8,)" + base + "}", unreadable},
      {R"({"memoryGb":8,"theme":"dark",)" + base + "}", unreadable},
      {R"({"memoryGb":8,"autoStart":null,)" + base + "}", unreadable},
      {R"({"memoryGb":8,"disabledMods":["optifine"],)" + base + "}", unreadable},
      {R"({"memoryGb":8,"disabledMods":["Iris"],)" + base + "}", unreadable},
      {R"({"memoryGb":8,"width":1280,"height":720})", unreadable},
      {R"([8,1280,720,false])", unreadable},
      {R"({"memoryGb":8,)" + base + "} x", unreadable},
      {"", unreadable},
      {R"({"memoryGb":8,"disabledMods":["rain","rain"],)" + base + "}", ""},
      {R"({"memoryGb":16,"disabledMods":[],"autoStart":false,)" + base + "}", ""},
  };
  for (const Case& c : cases) {
    write(c.text);
    Result<Settings> loaded = load_settings(env_);
    EXPECT_EQ(loaded ? std::string() : loaded.error(), c.expected_error) << c.text;
  }
}

// Repeated mod names are neither refused nor merged; the list comes back as written.
TEST_F(SettingsFile, DuplicateModsAreKept) {
  write(R"({"disabledMods":["rain","rain"],"memoryGb":4,"width":1280,"height":720,)"
        R"("hideAfterLaunch":false})");
  EXPECT_EQ(load_settings(env_).value().disabled_mods,
            (std::vector{OptionalMod::kRain, OptionalMod::kRain}));
}

// Keys are saved in one fixed order, mods first, and the file is the only entry left in the data
// root, so the temporary file used for the write is gone.
TEST_F(SettingsFile, SavingTheDefaultsWritesExactBytesAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(save(default_settings()));
  EXPECT_EQ(test::read_test_file(file()),
            R"({"disabledMods":["iris","horizons","replay"],"memoryGb":4,"width":1280,)"
            R"("height":720,"hideAfterLaunch":false,"autoStart":true,"diagnosticsEnabled":true})");
  EXPECT_EQ(names_in_root(), std::vector<std::string>{"launcher-settings.json"});
}

// All seven fields survive a save followed by a load.
TEST_F(SettingsFile, SaveThenLoadGivesBackWhatWasSaved) {
  Settings s{.disabled_mods = {OptionalMod::kWorldedit, OptionalMod::kSound},
             .memory_gb = 12,
             .width = 1920,
             .height = 1080,
             .hide_after_launch = true,
             .auto_start = false,
             .diagnostics_enabled = false};
  ASSERT_TRUE(save(s));
  EXPECT_EQ(load_settings(env_).value(), s);
}

// The memory check uses the machine doing the save: a refused save leaves the earlier file intact,
// and a file saved on a larger machine still loads where the rule would refuse it.
TEST_F(SettingsFile, MemoryRuleRefusesASaveButNotALoad) {
  Settings s = default_settings();
  s.memory_gb = 8;
  ASSERT_TRUE(save(default_settings()));
  EXPECT_EQ(save(s, 8 * kGiBytes).error(),
            "Недостаточно памяти: выберите 4–6 ГБ в настройках; оставьте память для Linux");
  EXPECT_EQ(load_settings(env_).value(), default_settings());  // the file is unchanged

  ASSERT_TRUE(save(s, 64 * kGiBytes));
  EXPECT_EQ(load_settings(env_).value().memory_gb, 8);  // loads on the small machine too
}

TEST_F(SettingsFile, SaveChecksRunInOrder) {
  Settings bad_size = default_settings();
  bad_size.width = 1024;
  // The range check comes before the memory rule, which comes before the data root.
  EXPECT_EQ(save(bad_size, 2 * kGiBytes).error(), "Недопустимые параметры игры");
  // With no usable data root, a known RAM size gets as far as the root lookup and reports it,
  // while an unknown size fails earlier at the memory rule.
  platform::MapEnvironment no_root;
  test::FakeSystemInfo big(64 * kGiBytes);
  EXPECT_EQ(save_settings(default_settings(), {no_root, big}).error(),
            "XDG_DATA_HOME и HOME отсутствуют");
  test::FakeSystemInfo unknown(fail(OsError{"sysinfo", EFAULT, {}}));
  EXPECT_EQ(save_settings(default_settings(), {no_root, unknown}).error(),
            "Не удалось определить RAM компьютера");
}

TEST_F(SettingsFile, FolderThatCannotBeMadeIsReported) {
  // The data root's parent is a plain file, so the folder cannot be made (CI runs as root,
  // so permissions cannot be used to make it fail).
  platform::MapEnvironment env;
  test::write_test_file(home_.file("plain"), "x");
  env.set("XDG_DATA_HOME", home_.file("plain"));
  test::FakeSystemInfo big(64 * kGiBytes);
  // The folder cannot be created because a path component is a plain file, and that failure has
  // its own text.
  EXPECT_EQ(save_settings(default_settings(), {env, big}).error(),
            "Не удалось создать папку настроек");
}

TEST_F(SettingsFile, FailedRenameKeepsTheOldStateAndRemovesTheTemporaryFile) {
  // A non-empty folder in place of the file makes the rename fail.
  test::write_test_file(file() + "/keep", "x");
  EXPECT_EQ(save(default_settings()).error(), "Не удалось применить настройки");
  // The only entry is still the folder standing in the file's place, with its content untouched,
  // so the temporary file was removed after the rename failed.
  EXPECT_EQ(names_in_root(), std::vector<std::string>{"launcher-settings.json"});
  EXPECT_EQ(test::read_test_file(file() + "/keep"), "x");
}

// Failing to open the file, here because a folder is in its place, has its own text, apart from
// unreadable contents.
TEST_F(SettingsFile, UnreadableFileIsReportedAsNotOpened) {
  std::filesystem::create_directories(file());  // a folder cannot be read as the file
  EXPECT_EQ(load_settings(env_).error(), "Не удалось открыть настройки");
}

// read_settings takes an already parsed JSON value, as sent from the page, and serializing puts
// the keys back in the file's order whatever the input order was.
TEST(SettingsRecord, ThePageArgumentIsReadByTheSameRules) {
  auto value = parse_json(R"({"memoryGb":6,"width":1600,"height":900,"hideAfterLaunch":false,)"
                          R"("autoStart":true,"diagnosticsEnabled":false,"disabledMods":[]})");
  ASSERT_TRUE(value);
  Result<Settings> s = read_settings(*value);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(serialize_settings(*s),
            R"({"disabledMods":[],"memoryGb":6,"width":1600,"height":900,)"
            R"("hideAfterLaunch":false,"autoStart":true,"diagnosticsEnabled":false})");
}

}  // namespace
}  // namespace qm::settings
