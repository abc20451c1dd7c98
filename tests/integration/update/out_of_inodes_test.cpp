#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/support/fake_clock.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update/fake_release_backend.h"
#include "tests/support/update/switch_release.h"
#include "update/base/messages.h"
#include "update/pipeline.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;
using test::tree_of;

constexpr char kWorkVariable[] = "QM_INODES_WORK";

bool write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out.flush());
}

// Mounts a tmpfs with few inodes at `where`, in a mount namespace of this process alone, so the
// mount goes away with the process whatever happens. Root may do that directly; anyone else
// through a user namespace of their own, where the kernel allows it. Empty on success, otherwise
// why it cannot be done here.
std::string mount_small_tmpfs(const fs::path& where) {
  if (::unshare(CLONE_NEWNS) != 0) {
    const std::string uid = std::to_string(::getuid());
    const std::string gid = std::to_string(::getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("no mount namespace: ") + std::strerror(errno);
    }
    if (!write_text("/proc/self/setgroups", "deny") ||
        !write_text("/proc/self/uid_map", "0 " + uid + " 1") ||
        !write_text("/proc/self/gid_map", "0 " + gid + " 1")) {
      return "cannot map the user into a user namespace";
    }
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("cannot make the mounts private: ") + std::strerror(errno);
  }
  if (::mount("qm-inodes", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              "size=16m,nr_inodes=256,mode=0700") != 0) {
    return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  }
  return {};
}

// Takes every free inode of the file system that holds `folder`, then gives `count` back.
void leave_free_inodes(const fs::path& folder, std::size_t count) {
  fs::create_directory(folder);
  std::size_t made = 0;
  while (std::ofstream(folder / std::to_string(made)).is_open()) ++made;
  for (std::size_t i = 0; i < count && i < made; ++i) fs::remove(folder / std::to_string(i));
}

// What a switch may answer when the disk has no inode left: the failed step's own text, never a
// blocked switch or a recovery that could not undo it.
const std::set<std::string_view> kForbidden = {
    messages::kApplyAndRollbackFailed, messages::kRecoveryRemovalFailed,
    messages::kRecoveryCopyFailed,     messages::kRecoveryRenameFailed,
    messages::kRecoveryReceiptFailed,  messages::kCannotFinishRecovery,
};

// The child half: runs the whole sweep inside its own small file system. It runs only when the
// parent test starts this executable with the variable set.
TEST(OutOfInodesChild, Run) {
  const char* work_text = std::getenv(kWorkVariable);
  if (work_text == nullptr) GTEST_SKIP() << "started only by OutOfInodes";
  const fs::path work = work_text;
  const fs::path disk = work / "disk";
  if (const std::string why = mount_small_tmpfs(disk); !why.empty()) {
    test::write_test_file(work / "skipped", why);
    return;
  }

  test::FakeReleaseBackend backend;
  test::RecordingSleeper sleeper;
  UpdateStatusHandle status;
  const auto update = [&](const fs::path& root) {
    return run_update(root, backend.channel(), status, true,
                      {.config = backend.config(), .sleeper = sleeper});
  };
  const fs::path old_root = work / "old";
  fs::create_directories(old_root);
  backend.publish(test::kSwitchFrom, 1, "alpha-1");
  ASSERT_TRUE(update(old_root));
  const std::string old_receipt = test::read_test_file(old_root / ".quelmarin/receipt.json");
  backend.publish(test::kSwitchTo, 2, "alpha-2");
  auto old_tree = tree_of(test::kSwitchFrom);

  const fs::path root = disk / "root";
  const fs::path filler = disk / "filler";
  std::set<std::string> texts;
  bool finished = false;
  std::size_t free = 0;
  for (; !finished && free < 200; ++free) {
    fs::remove_all(root);
    fs::remove_all(filler);
    fs::copy(old_root, root, fs::copy_options::recursive);
    leave_free_inodes(filler, free);

    const auto result = update(root);
    finished = result.has_value();
    if (!finished) {
      texts.insert(result.error());
      EXPECT_FALSE(kForbidden.contains(result.error()))
          << "free=" << free << ": " << result.error();
      // Nothing of the new release stays; seeds linked before the failure are the player's.
      EXPECT_FALSE(fs::exists(root / ".quelmarin/journal.json")) << "free=" << free;
      auto tree = test::game_tree(root);
      tree.erase("instances/alpha/config/seed.toml");
      EXPECT_EQ(tree, old_tree) << "free=" << free;
      EXPECT_EQ(test::read_test_file(root / ".quelmarin/receipt.json"), old_receipt)
          << "free=" << free;
      EXPECT_EQ(test::runtime_files_not_executable(root), std::vector<std::string>{})
          << "free=" << free;

      // Trying again on the same full disk finds nothing to recover and changes nothing.
      const auto again = update(root);
      if (!again) {
        EXPECT_FALSE(kForbidden.contains(again.error()))
            << "free=" << free << ": " << again.error();
        EXPECT_FALSE(fs::exists(root / ".quelmarin/journal.json")) << "free=" << free;
      }
      fs::remove_all(filler);
    }
    // With room again, the next run (or this one) leaves exactly the new release.
    if (!finished) {
      const auto next = update(root);
      ASSERT_TRUE(next) << "free=" << free << ": " << next.error();
    }
    EXPECT_EQ(test::game_tree(root), tree_of(test::kSwitchTo)) << "free=" << free;
    EXPECT_NE(test::read_test_file(root / ".quelmarin/receipt.json"), old_receipt);
    EXPECT_EQ(test::runtime_files_not_executable(root), std::vector<std::string>{})
        << "free=" << free;
  }
  EXPECT_TRUE(finished) << "the run never got through";
  // The sweep reached the apply: a folder of the new release could not be made, and a seed
  // could not be linked, each with the rest of the switch already done or still to come.
  EXPECT_TRUE(texts.contains(std::string(messages::kCannotMakeReleaseDir)));
  EXPECT_TRUE(texts.contains(std::string(messages::kCannotSeed)));
}

TEST(OutOfInodes, EveryStepOfTheApplyRollsBackWithoutNewSpace) {
  test::TempDir work;
  fs::create_directories(work / "disk");
  platform::SpawnRequest request;
  request.program = fs::read_symlink("/proc/self/exe").string();
  request.argv = {request.program, "--gtest_filter=OutOfInodesChild.Run"};
  request.env = {std::string(kWorkVariable) + "=" + work.path()};
  request.out = platform::Stdio::pipe();
  request.err = platform::Stdio::pipe();
  const auto child = test::run_to_end(request);
  ASSERT_TRUE(child) << describe(child.error());
  if (fs::exists(work / "skipped")) {
    GTEST_SKIP() << "a small file system cannot be mounted here: "
                 << test::read_test_file(work / "skipped");
  }
  EXPECT_EQ(child->status.kind, platform::ExitStatus::Kind::kExited);
  EXPECT_EQ(child->status.code, 0) << child->out << child->err;
}

}  // namespace
}  // namespace qm::update
