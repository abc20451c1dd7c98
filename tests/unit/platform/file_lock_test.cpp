/*
 * Tests FileLock::try_acquire, which creates the lock file with mode 0600 and takes an exclusive
 * lock on it, and probe_lock, which reports whether the lock is free. An external flock command
 * confirms what another process sees. A child given the lock's handle shows that the lock lasts as
 * long as some copy of the descriptor is open.
 */
#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/spawn.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace qm::platform {
namespace {

// Whether another process can take the lock (util-linux flock exits 1 when it is busy).
bool free_for_another_process(const std::string& path) {
  SpawnRequest request;
  request.program = "/usr/bin/flock";
  // --nonblock with --conflict-exit-code 1 makes a busy lock exit 1 at once; a free lock runs
  // /bin/true and exits 0.
  request.argv = {"flock", "--nonblock", "--conflict-exit-code", "1", path, "/bin/true"};
  auto finished = test::run_to_end(request);
  EXPECT_TRUE(finished) << describe(finished.error());
  // A failure to run flock counts as not free, and the expectation above reports it.
  return finished && finished->status == ExitStatus{};
}

TEST(FileLock, BusyForASecondOpenAndAnotherProcessUntilReleased) {
  test::TempDir dir;
  const std::string path = dir.file("game.lock");
  {
    auto lock = FileLock::try_acquire(path);
    ASSERT_TRUE(lock) << describe(lock.error().error);
    auto second = FileLock::try_acquire(path);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().busy);
    // A second non-blocking flock in the same process fails with EWOULDBLOCK, marked as busy.
    EXPECT_EQ(second.error().error, (OsError{"flock", EWOULDBLOCK, path}));
    EXPECT_FALSE(probe_lock(path));
    EXPECT_FALSE(free_for_another_process(path));
  }
  EXPECT_TRUE(probe_lock(path));
  EXPECT_TRUE(free_for_another_process(path));
  EXPECT_TRUE(FileLock::try_acquire(path));
}

TEST(FileLock, AProbeDoesNotDropALockHeldInTheSameProcess) {
  // The trap of record locks: closing any descriptor of the file would free the lock.
  test::TempDir dir;
  const std::string path = dir.file("game.lock");
  auto lock = FileLock::try_acquire(path);
  ASSERT_TRUE(lock);
  // The probe runs twice: if the first probe had released the lock while closing its descriptor,
  // the second would find it free.
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(probe_lock(path));
  EXPECT_FALSE(free_for_another_process(path));
}

TEST(FileLock, ACopyHandedToAChildKeepsTheLock) {
  test::TempDir dir;
  const std::string path = dir.file("game.lock");
  auto lock = FileLock::try_acquire(path);
  ASSERT_TRUE(lock);
  SpawnRequest request;
  request.program = "/bin/cat";
  request.argv = {"cat"};
  request.in = Stdio::pipe();
  // The lock's handle is passed to cat, so the child holds its own copy of the descriptor.
  request.extra_handles = {lock->handle()};
  auto holder = spawn(request);
  ASSERT_TRUE(holder) << describe(holder.error());
  // release moves the descriptor out of the lock, and assigning an empty File closes it, leaving
  // only the child's copy.
  platform::File ours = std::move(*lock).release();
  ours = platform::File();
  EXPECT_FALSE(probe_lock(path)) << "the child's copy holds it";
  // Closing the pipe ends cat's input, so cat exits; once it is reaped, the last copy is closed
  // and the lock is free.
  holder->in = platform::File();
  ASSERT_TRUE(reap_process(holder->process));
  EXPECT_TRUE(probe_lock(path));
}

TEST(FileLock, CreatesTheFileForItsOwnerOnly) {
  test::TempDir dir;
  ASSERT_TRUE(FileLock::try_acquire(dir.file("game.lock")));
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("game.lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(FileLock, AnOpenFailureIsNotBusy) {
  test::TempDir dir;
  const std::string path = dir.file("missing-folder/game.lock");
  auto lock = FileLock::try_acquire(path);
  ASSERT_FALSE(lock);
  // An open failure has busy unset, which keeps it apart from a lock held elsewhere.
  EXPECT_FALSE(lock.error().busy);
  EXPECT_EQ(lock.error().error, (OsError{"open", ENOENT, path}));
}

}  // namespace
}  // namespace qm::platform
