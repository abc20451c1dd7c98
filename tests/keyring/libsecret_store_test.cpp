/*
 * Tests LibsecretStore against a live Secret Service: each target holds one item, a store replaces
 * it, removing nothing succeeds, and targets stay apart. The LockedKeyring suite stores an item,
 * starts recording unlock dialogs and locks the keyring once for all its tests. After that, load,
 * remove and store fail with EACCES and the item survives; Prompt::kDeny never asks for a dialog,
 * while Prompt::kAllow asks for one that the helper dismisses. The NoSessionBus suite expects
 * every call to fail as a refused connection.
 */
#include "platform/secret/libsecret_store.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/keyring/keyring_helpers.h"

namespace qm::platform {
namespace {

constexpr const char* kLabel = "QUELMARIN Launcher device";

TEST(LibsecretStore, StoresReplacesAndRemovesOneItemPerTarget) {
  LibsecretStore store;
  const std::string target = "test:round-trip";

  auto empty = store.load(target, Prompt::kDeny);
  ASSERT_TRUE(empty) << describe(empty.error());
  EXPECT_FALSE(empty->has_value());

  ASSERT_TRUE(store.store(target, kLabel, "first"));
  EXPECT_EQ(store.load(target, Prompt::kDeny).value(), "first");
  // The explicit length 7 keeps the embedded NUL, so the stored secret must not be cut at it.
  ASSERT_TRUE(store.store(target, kLabel, std::string("sec\0ond", 7)));
  EXPECT_EQ(store.load(target, Prompt::kAllow).value(), std::string("sec\0ond", 7));
  // Two stores under one target must leave exactly one item, not two.
  EXPECT_EQ(test::count_items(target), 1);

  ASSERT_TRUE(store.remove(target, Prompt::kDeny));
  EXPECT_FALSE(store.load(target, Prompt::kDeny).value().has_value());
  EXPECT_EQ(test::count_items(target), 0);
  EXPECT_TRUE(store.remove(target, Prompt::kDeny)) << "removing nothing succeeds";
}

TEST(LibsecretStore, KeepsTargetsApart) {
  LibsecretStore store;
  ASSERT_TRUE(store.store("test:a", kLabel, "for a"));
  ASSERT_TRUE(store.store("test:b", kLabel, "for b"));
  ASSERT_TRUE(store.remove("test:a", Prompt::kDeny));
  EXPECT_FALSE(store.load("test:a", Prompt::kDeny).value().has_value());
  EXPECT_EQ(store.load("test:b", Prompt::kDeny).value(), "for b");
}

// With the keyring locked, nothing may read as "nothing stored" or "removed", and readers that
// must not prompt never ask for the unlock dialog.
class LockedKeyring : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    LibsecretStore store;
    // This store has to come before locking, since a locked keyring refuses stores (see
    // StoreFails).
    ASSERT_TRUE(store.store(kTarget, kLabel, "kept"));
    // Recording starts before the lock so that every later unlock dialog is counted.
    test::watch_prompts();
    test::lock_keyring();
  }
  static constexpr const char* kTarget = "test:locked";
};

TEST_F(LockedKeyring, LoadAndRemoveFailWithoutPromptingAndKeepTheItem) {
  LibsecretStore store;
  EXPECT_EQ(store.load(kTarget, Prompt::kDeny).error(),
            (OsError{"secret item read", EACCES, kTarget}));
  EXPECT_EQ(store.remove(kTarget, Prompt::kDeny).error(),
            (OsError{"secret service delete", EACCES, kTarget}));
  // With kDeny, not one dialog may be asked for.
  EXPECT_EQ(test::prompts_seen(), 0);
  EXPECT_EQ(test::count_items(kTarget), 1);
}

TEST_F(LockedKeyring, DismissedUnlockDialogIsAFailure) {
  LibsecretStore store;
  // The dialog count is shared by the whole suite, so this test compares against its own starting
  // value.
  int before = test::prompts_seen();
  EXPECT_EQ(store.load(kTarget, Prompt::kAllow).error(),
            (OsError{"secret item read", EACCES, kTarget}));
  EXPECT_EQ(store.remove(kTarget, Prompt::kAllow).error(),
            (OsError{"secret service delete", EACCES, kTarget}));
  EXPECT_GT(test::prompts_seen(), before) << "the player-started flow may ask to unlock";
  EXPECT_EQ(test::count_items(kTarget), 1);
}

TEST_F(LockedKeyring, StoreFails) {
  LibsecretStore store;
  EXPECT_EQ(store.store(kTarget, kLabel, "replaced").error(),
            (OsError{"secret service store", EACCES, kTarget}));
  EXPECT_EQ(test::count_items(kTarget), 1);
}

TEST(NoSessionBus, EveryOperationFailsAsRefused) {
  LibsecretStore store;
  // The third field is the target, even though the connect failure happens before any item is
  // touched.
  const OsError refused{"secret service connect", ECONNREFUSED, "test:x"};
  EXPECT_EQ(store.load("test:x", Prompt::kDeny).error(), refused);
  EXPECT_EQ(store.load("test:x", Prompt::kAllow).error(), refused);
  EXPECT_EQ(store.store("test:x", kLabel, "value").error(), refused);
  EXPECT_EQ(store.remove("test:x", Prompt::kAllow).error(), refused);
}

}  // namespace
}  // namespace qm::platform
