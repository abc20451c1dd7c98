#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

// Every call through which the update changes the disk. Keeping them in one place lets tests make
// the k-th change fail, or kill the process right before it, and so prove that no interruption
// leaves a mixed installation behind.
namespace qm::update::file_ops {

// rename(2): replaces an existing target atomically.
std::error_code rename_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// link(2): fails with EEXIST when `link` exists; never replaces it.
std::error_code make_hard_link(const std::filesystem::path& existing,
                               const std::filesystem::path& link);
// Byte copy to a new or truncated target with the source's permission bits, not following a link
// at either end, flushed to disk.
std::error_code copy_flushed(const std::filesystem::path& from, const std::filesystem::path& to);
// unlink(2) of a file; a missing file is an error (ENOENT) the caller may ignore.
std::error_code remove_file(const std::filesystem::path& path);
// Removes a folder with everything in it; a missing folder is fine.
std::error_code remove_tree(const std::filesystem::path& path);
// Makes a folder with its missing parents.
std::error_code make_directories(const std::filesystem::path& path);

// An open file that the update writes: created when missing, never through a symbolic link,
// closed on exec and on destruction.
class WritableFile {
 public:
  WritableFile() = default;
  WritableFile(WritableFile&& other) noexcept;
  WritableFile& operator=(WritableFile&& other) noexcept;
  WritableFile(const WritableFile&) = delete;
  WritableFile& operator=(const WritableFile&) = delete;
  ~WritableFile();

  // Opens for writing; `truncate` cuts it to zero length.
  static std::error_code open(const std::filesystem::path& path, bool truncate, WritableFile& out);

  // Writes all bytes at `offset` (never at the file's end: a failed earlier write may have left
  // stray bytes there).
  std::error_code write_at(std::uint64_t offset, std::span<const std::byte> bytes);
  // Cuts the file to `length`.
  std::error_code truncate(std::uint64_t length);
  // Starts writing the given bytes to the disk without waiting, so a later sync() has little
  // left to do. Only a hint: it changes nothing on disk that the file does not already hold.
  void start_writeback(std::uint64_t offset, std::uint64_t length);
  // fsync(2).
  std::error_code sync();
  void close();
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// fsync of a folder, so that a rename or a new entry in it survives a power loss.
std::error_code sync_directory(const std::filesystem::path& folder);

}  // namespace qm::update::file_ops
