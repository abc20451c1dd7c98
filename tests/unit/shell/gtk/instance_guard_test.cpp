#include "shell/gtk/instance_guard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace qm::shell::gtk {
namespace {

namespace fs = std::filesystem;

const HandoverMessage kSecondStart{{"launcher", "--x"}, "/", ""};

// A runtime folder whose parents do not exist yet still guards: the folders are made, private,
// and a second start hands over instead of running beside the first.
TEST(InstanceGuard, MakesTheFolderWithItsParentsAndGuards) {
  test::TempDir home;
  const fs::path folder = home / "run/user/1000/launcher";
  InstanceGuard first(folder.string());
  ASSERT_EQ(first.acquire(kSecondStart), InstanceRole::kPrimary);
  for (const fs::path& made : {home / "run", home / "run/user", home / "run/user/1000", folder}) {
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
  }
  InstanceGuard second(folder.string());
  EXPECT_EQ(second.acquire(kSecondStart), InstanceRole::kHandedOver);
}

// A launcher that holds the lock but could not open its socket takes no hand-over: a later start
// waits for it briefly and then runs, rather than ending with nothing on the screen.
TEST(InstanceGuard, AStartThatFindsNobodyListeningRuns) {
  test::TempDir home;
  const fs::path folder = home / "guard";
  fs::create_directories(folder / "instance.sock");  // a folder: no socket can be made there
  auto first = std::make_unique<InstanceGuard>(folder.string());
  ASSERT_EQ(first->acquire(kSecondStart), InstanceRole::kPrimary);
  InstanceGuard second(folder.string());
  EXPECT_EQ(second.acquire(kSecondStart), InstanceRole::kPrimary);

  // Once the first one has gone, the next start holds the guard again, and one after it hands
  // over to it.
  first.reset();
  fs::remove(folder / "instance.sock");
  InstanceGuard third(folder.string());
  ASSERT_EQ(third.acquire(kSecondStart), InstanceRole::kPrimary);
  InstanceGuard fourth(folder.string());
  EXPECT_EQ(fourth.acquire(kSecondStart), InstanceRole::kHandedOver);
}

}  // namespace
}  // namespace qm::shell::gtk
