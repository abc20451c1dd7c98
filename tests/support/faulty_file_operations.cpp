/*
 * Wraps another FileOperations so a test can pick exactly one file operation to fail or to die
 * before. Every wrapped call first goes through begin, which takes the next index from a shared
 * atomic counter and compares it with the armed target and fault. arm and disarm reset that
 * counter, so indices count from 0 again after each. A test can run a sequence once to learn
 * operation_count, then arm each index in turn.
 */
#include "tests/support/faulty_file_operations.h"

#include <signal.h>

#include <cerrno>

namespace qm::test {

void FaultyFileOperations::arm(std::uint64_t k, Fault fault) {
  // Clearing the fault first and setting it last means a call on another thread in between sees
  // kNone, never a new target paired with the old count.
  fault_.store(Fault::kNone);
  count_.store(0);
  target_.store(k);
  fault_.store(fault);
}

void FaultyFileOperations::disarm() {
  // target_ is left as it was; it matters only once arm sets a fault again.
  fault_.store(Fault::kNone);
  count_.store(0);
}

OsResult<void> FaultyFileOperations::begin(std::string_view operation,
                                           const std::filesystem::path& path) {
  // fetch_add gives every attempt, on any thread, its own index, counted whether or not it fails.
  // After arm(2, kFail), make_directory gets 0, set_permissions 1, and a following rename_replace
  // gets 2 and fails.
  const std::uint64_t index = count_.fetch_add(1);
  const Fault fault = fault_.load();
  if (fault == Fault::kNone || index != target_.load()) return {};
  // SIGKILL cannot be caught, so the call never returns and the inner operation never runs, as if
  // the process died right before it.
  if (fault == Fault::kKill) ::raise(SIGKILL);
  // A failing call reports EIO with the operation's name and path, and the wrapper skips inner_
  // entirely.
  return fail(OsError{operation, EIO, path.string()});
}

OsResult<void> FaultyFileOperations::rename_replace(const std::filesystem::path& from,
                                                    const std::filesystem::path& to) {
  if (auto go = begin("rename", from); !go) return fail(go.error());
  return inner_.rename_replace(from, to);
}

OsResult<void> FaultyFileOperations::make_hard_link(const std::filesystem::path& existing,
                                                    const std::filesystem::path& link) {
  if (auto go = begin("link", link); !go) return fail(go.error());
  return inner_.make_hard_link(existing, link);
}

OsResult<void> FaultyFileOperations::copy_flushed(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) {
  if (auto go = begin("copy", to); !go) return fail(go.error());
  return inner_.copy_flushed(from, to);
}

OsResult<void> FaultyFileOperations::remove_file(const std::filesystem::path& path) {
  if (auto go = begin("unlink", path); !go) return fail(go.error());
  return inner_.remove_file(path);
}

OsResult<void> FaultyFileOperations::remove_tree(const std::filesystem::path& path) {
  if (auto go = begin("remove tree", path); !go) return fail(go.error());
  return inner_.remove_tree(path);
}

OsResult<void> FaultyFileOperations::make_directories(const std::filesystem::path& path) {
  if (auto go = begin("make folders", path); !go) return fail(go.error());
  return inner_.make_directories(path);
}

OsResult<void> FaultyFileOperations::make_directory(const std::filesystem::path& path,
                                                    unsigned mode) {
  if (auto go = begin("mkdir", path); !go) return fail(go.error());
  return inner_.make_directory(path, mode);
}

OsResult<void> FaultyFileOperations::set_permissions(const std::filesystem::path& path,
                                                     unsigned mode) {
  if (auto go = begin("chmod", path); !go) return fail(go.error());
  return inner_.set_permissions(path, mode);
}

OsResult<void> FaultyFileOperations::sync_directory(const std::filesystem::path& folder) {
  if (auto go = begin("fsync", folder); !go) return fail(go.error());
  return inner_.sync_directory(folder);
}

OsResult<platform::File> FaultyFileOperations::open_writable(const std::filesystem::path& path,
                                                             const platform::WritableOpen& how) {
  if (auto go = begin("create", path); !go) return fail(go.error());
  return inner_.open_writable(path, how);
}

OsResult<void> FaultyFileOperations::write_at(const platform::File& file, std::uint64_t offset,
                                              std::span<const std::byte> bytes) {
  // Operations on an open file pass no path, so their errors carry an empty one.
  if (auto go = begin("pwrite"); !go) return fail(go.error());
  return inner_.write_at(file, offset, bytes);
}

OsResult<void> FaultyFileOperations::truncate(const platform::File& file, std::uint64_t length) {
  if (auto go = begin("ftruncate"); !go) return fail(go.error());
  return inner_.truncate(file, length);
}

OsResult<void> FaultyFileOperations::sync(const platform::File& file) {
  if (auto go = begin("fsync"); !go) return fail(go.error());
  return inner_.sync(file);
}

void FaultyFileOperations::start_writeback(const platform::File& file, std::uint64_t offset,
                                           std::uint64_t length) {
  // Passed straight through: it takes no index and can never be made to fail or kill.
  inner_.start_writeback(file, offset, length);
}

}  // namespace qm::test
