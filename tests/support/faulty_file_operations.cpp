#include "tests/support/faulty_file_operations.h"

#include <signal.h>

namespace qm::test {

void FaultyFileOperations::arm(std::uint64_t k, Fault fault) {
  fault_.store(Fault::kNone);
  count_.store(0);
  target_.store(k);
  fault_.store(fault);
}

void FaultyFileOperations::disarm() {
  fault_.store(Fault::kNone);
  count_.store(0);
}

std::error_code FaultyFileOperations::begin() {
  const std::uint64_t index = count_.fetch_add(1);
  const Fault fault = fault_.load();
  if (fault == Fault::kNone || index != target_.load()) return {};
  if (fault == Fault::kKill) ::raise(SIGKILL);
  return std::make_error_code(std::errc::io_error);
}

std::error_code FaultyFileOperations::rename_replace(const std::filesystem::path& from,
                                                     const std::filesystem::path& to) {
  if (auto error = begin()) return error;
  return inner_.rename_replace(from, to);
}

std::error_code FaultyFileOperations::make_hard_link(const std::filesystem::path& existing,
                                                     const std::filesystem::path& link) {
  if (auto error = begin()) return error;
  return inner_.make_hard_link(existing, link);
}

std::error_code FaultyFileOperations::copy_flushed(const std::filesystem::path& from,
                                                   const std::filesystem::path& to) {
  if (auto error = begin()) return error;
  return inner_.copy_flushed(from, to);
}

std::error_code FaultyFileOperations::remove_file(const std::filesystem::path& path) {
  if (auto error = begin()) return error;
  return inner_.remove_file(path);
}

std::error_code FaultyFileOperations::remove_tree(const std::filesystem::path& path) {
  if (auto error = begin()) return error;
  return inner_.remove_tree(path);
}

std::error_code FaultyFileOperations::make_directories(const std::filesystem::path& path) {
  if (auto error = begin()) return error;
  return inner_.make_directories(path);
}

std::error_code FaultyFileOperations::sync_directory(const std::filesystem::path& folder) {
  if (auto error = begin()) return error;
  return inner_.sync_directory(folder);
}

std::error_code FaultyFileOperations::open_writable(const std::filesystem::path& path,
                                                    const platform::WritableOpen& how,
                                                    platform::File& out) {
  if (auto error = begin()) return error;
  return inner_.open_writable(path, how, out);
}

std::error_code FaultyFileOperations::write_at(const platform::File& file, std::uint64_t offset,
                                               std::span<const std::byte> bytes) {
  if (auto error = begin()) return error;
  return inner_.write_at(file, offset, bytes);
}

std::error_code FaultyFileOperations::truncate(const platform::File& file, std::uint64_t length) {
  if (auto error = begin()) return error;
  return inner_.truncate(file, length);
}

std::error_code FaultyFileOperations::sync(const platform::File& file) {
  if (auto error = begin()) return error;
  return inner_.sync(file);
}

void FaultyFileOperations::start_writeback(const platform::File& file, std::uint64_t offset,
                                           std::uint64_t length) {
  inner_.start_writeback(file, offset, length);
}

}  // namespace qm::test
