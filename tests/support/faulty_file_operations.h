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

  std::error_code rename_replace(const std::filesystem::path& from,
                                 const std::filesystem::path& to) override;
  std::error_code make_hard_link(const std::filesystem::path& existing,
                                 const std::filesystem::path& link) override;
  std::error_code copy_flushed(const std::filesystem::path& from,
                               const std::filesystem::path& to) override;
  std::error_code remove_file(const std::filesystem::path& path) override;
  std::error_code remove_tree(const std::filesystem::path& path) override;
  std::error_code make_directories(const std::filesystem::path& path) override;
  std::error_code sync_directory(const std::filesystem::path& folder) override;
  std::error_code open_writable(const std::filesystem::path& path,
                                const platform::WritableOpen& how, platform::File& out) override;
  std::error_code write_at(const platform::File& file, std::uint64_t offset,
                           std::span<const std::byte> bytes) override;
  std::error_code truncate(const platform::File& file, std::uint64_t length) override;
  std::error_code sync(const platform::File& file) override;
  void start_writeback(const platform::File& file, std::uint64_t offset,
                       std::uint64_t length) override;

 private:
  // Counts one operation; answers EIO when this one is to fail.
  std::error_code begin();

  platform::FileOperations& inner_;
  std::atomic<std::uint64_t> count_{0};
  std::atomic<std::uint64_t> target_{0};
  std::atomic<Fault> fault_{Fault::kNone};
};

}  // namespace qm::test
