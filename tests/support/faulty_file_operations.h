#pragma once

#include <atomic>
#include <cstdint>

#include "platform/file_operations.h"

namespace qm::test {

enum class Fault { kNone, kFail, kKill };

// File operations that pass every call on to `inner`, counting them from 0 in the order they are
// attempted (across all threads), and make one of them fail with EIO or kill the process with
// SIGKILL right before it.
class FaultyFileOperations final : public platform::FileOperations {
 public:
  explicit FaultyFileOperations(
      platform::FileOperations& inner = platform::system_file_operations())
      : inner_(inner) {}

  // From now on, operation `k` fails (kFail) or the process dies right before it (kKill).
  // Resets the count.
  void arm(std::uint64_t k, Fault fault);
  // Stops injecting and resets the count.
  void disarm();
  // Operations attempted since the last arm or disarm.
  std::uint64_t operation_count() const { return count_.load(); }

  OsResult<void> rename_replace(const std::filesystem::path& from,
                                const std::filesystem::path& to) override;
  OsResult<void> make_hard_link(const std::filesystem::path& existing,
                                const std::filesystem::path& link) override;
  OsResult<void> copy_flushed(const std::filesystem::path& from,
                              const std::filesystem::path& to) override;
  OsResult<void> remove_file(const std::filesystem::path& path) override;
  OsResult<void> remove_tree(const std::filesystem::path& path) override;
  OsResult<void> make_directories(const std::filesystem::path& path) override;
  OsResult<void> make_directory(const std::filesystem::path& path, unsigned mode) override;
  OsResult<void> set_permissions(const std::filesystem::path& path, unsigned mode) override;
  OsResult<void> sync_directory(const std::filesystem::path& folder) override;
  OsResult<platform::File> open_writable(const std::filesystem::path& path,
                                         const platform::WritableOpen& how) override;
  OsResult<void> write_at(const platform::File& file, std::uint64_t offset,
                          std::span<const std::byte> bytes) override;
  OsResult<void> truncate(const platform::File& file, std::uint64_t length) override;
  OsResult<void> sync(const platform::File& file) override;
  void start_writeback(const platform::File& file, std::uint64_t offset,
                       std::uint64_t length) override;

 private:
  // Counts one operation; fails it with EIO, named `operation` on `path`, when this one is to fail.
  OsResult<void> begin(std::string_view operation, const std::filesystem::path& path = {});

  platform::FileOperations& inner_;
  std::atomic<std::uint64_t> count_{0};
  std::atomic<std::uint64_t> target_{0};
  std::atomic<Fault> fault_{Fault::kNone};
};

}  // namespace qm::test
