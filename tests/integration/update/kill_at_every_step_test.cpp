/*
 * Crash-safety test for run_update. The parent re-executes this test binary, with only the child
 * test selected. Environment variables tell the child to kill itself at its k-th file operation
 * through FaultyFileOperations. For each k, a fresh copy of an installed old release is updated by
 * the child, recovered with recover_update, and checked to hold either the old tree or the new
 * one, with no journal left. A further normal run must then finish on the new tree without
 * fetching objects whose parts were already complete. The loop stops at the first child that exits
 * instead of being killed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/fake_clock.h"
#include "tests/support/faulty_file_operations.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update/fake_release_backend.h"
#include "tests/support/update/switch_release.h"
#include "update/journal.h"
#include "update/pipeline.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;
using test::ReleaseFile;
using test::tree_of;

// The child half: run one update with the process killed at file operation k. It runs only when
// the parent test starts this executable with the variables set.
TEST(KillAtEveryStepChild, Run) {
  const char* root = std::getenv("QM_KILL_ROOT");
  // Without the variables, this test was run directly rather than by the parent, so it does
  // nothing.
  if (root == nullptr) GTEST_SKIP() << "started only by KillAtEveryStep";
  Config config = test::make_config(std::getenv("QM_KILL_BASE"));
  config.release_public_key = std::getenv("QM_KILL_KEY");
  const ReleaseChannel channel = release_channel(config).value();
  test::RecordingSleeper sleeper;
  UpdateStatusHandle status;
  test::FaultyFileOperations files;
  // The file operations are counted from zero, and operation k kills the process.
  files.arm(std::strtoull(std::getenv("QM_KILL_AT"), nullptr, 10), test::Fault::kKill);
  const auto result = run_update(root, channel, status, true,
                                 {.config = config, .sleeper = sleeper, .files = files});
  // Reached only when k is past the last file operation of the whole run.
  ASSERT_TRUE(result) << result.error();
}

TEST(KillAtEveryStep, RecoveryLeavesExactlyOneReleaseAndTheNextRunFinishes) {
  test::FakeReleaseBackend backend;
  test::RecordingSleeper sleeper;
  UpdateStatusHandle status;
  test::TempDir work;
  const fs::path old_root = work / "old";
  fs::create_directories(old_root);
  backend.publish(test::kSwitchFrom, 1, "alpha-1");
  ASSERT_TRUE(run_update(old_root, backend.channel(), status, true,
                         {.config = backend.config(), .sleeper = sleeper}));
  const std::string old_receipt = test::read_test_file(old_root / ".quelmarin/receipt.json");
  backend.publish(test::kSwitchTo, 2, "alpha-2");

  bool finished = false;
  std::uint64_t k = 0;
  // k is incremented after the finishing iteration as well, so it ends one past the finishing k.
  for (; !finished && k < 500; ++k) {
    const fs::path root = work / ("k" + std::to_string(k));
    // Each k starts from an untouched copy of the old install, never from a previous child's
    // leftovers.
    fs::copy(old_root, root, fs::copy_options::recursive);
    platform::SpawnRequest request;
    request.program = fs::read_symlink("/proc/self/exe").string();
    request.argv = {request.program, "--gtest_filter=KillAtEveryStepChild.Run"};
    request.env = {"QM_KILL_ROOT=" + root.string(), "QM_KILL_BASE=" + backend.config().backend_base,
                   "QM_KILL_KEY=" + backend.signer().public_key_hex(),
                   "QM_KILL_AT=" + std::to_string(k)};
    request.out = platform::Stdio::null();
    request.err = platform::Stdio::null();
    const auto child = test::run_to_end(request);
    ASSERT_TRUE(child) << describe(child.error());
    // A child killed at operation k does not count as exited. Only a run that never reached k
    // finishes the loop.
    finished = child->status.kind == platform::ExitStatus::Kind::kExited;
    if (finished) {
      ASSERT_EQ(child->status.code, 0) << "the unkilled run failed";
    }

    // Recovery uses the real file operations, with no fault armed.
    ASSERT_TRUE(recover_update(root, backend.channel(), platform::system_file_operations()))
        << "k=" << k;
    EXPECT_FALSE(fs::exists(root / ".quelmarin/journal.json")) << "k=" << k;
    EXPECT_EQ(test::runtime_files_not_executable(root), std::vector<std::string>{}) << "k=" << k;
    const auto tree = test::game_tree(root);
    const auto receipt = test::read_test_file(root / ".quelmarin/receipt.json");
    auto old_tree = tree_of(test::kSwitchFrom);
    // The receipt changes only once the new release is committed. The tree must then be completely
    // new, or else the old one apart from the seed file.
    const bool is_new = receipt != old_receipt;
    if (is_new) {
      EXPECT_EQ(tree, tree_of(test::kSwitchTo)) << "k=" << k;
    } else {
      // Seeds linked before the kill may stay; they are the player's from then on.
      auto without_seed = tree;
      without_seed.erase("instances/alpha/config/seed.toml");
      EXPECT_EQ(without_seed, old_tree) << "k=" << k;
    }

    // Objects whose parts were complete are not fetched again.
    std::set<std::string> complete;
    // A part counts as complete only if its content matches the file byte for byte.
    for (const ReleaseFile& file : test::kSwitchTo) {
      const fs::path part =
          root / (".quelmarin/downloads/" + test::sha256_of(file.content) + ".part");
      if (fs::exists(part) && test::read_test_file(part) == file.content) {
        complete.insert(backend.object_path(file.content));
      }
    }
    const std::size_t seen = backend.object_requests().size();
    const auto next = run_update(root, backend.channel(), status, true,
                                 {.config = backend.config(), .sleeper = sleeper});
    ASSERT_TRUE(next) << "k=" << k << ": " << next.error();
    EXPECT_EQ(status.get().phase, UpdatePhase::kReady);
    EXPECT_EQ(test::game_tree(root), tree_of(test::kSwitchTo)) << "k=" << k;
    EXPECT_EQ(test::runtime_files_not_executable(root), std::vector<std::string>{}) << "k=" << k;
    const auto requests = backend.object_requests();
    // Only the object requests made by this follow-up run are checked.
    for (std::size_t i = seen; i < requests.size(); ++i) {
      EXPECT_FALSE(complete.contains(requests[i].path()))
          << "k=" << k << " refetched " << requests[i].path();
    }
    // Deleted so that up to 500 copies do not pile up in the work folder.
    fs::remove_all(root);
  }
  EXPECT_TRUE(finished) << "the run never got through";
  // Downloads, staging, backups, journal, apply, commit and clean-up all count: a run that
  // finished within a few operations would mean the seam was bypassed.
  EXPECT_GT(k, 40u);
}

}  // namespace
}  // namespace qm::update
