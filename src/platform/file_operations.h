#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "common/os_error.h"
#include "platform/file.h"

namespace qm::platform {

// How FileOperations::open_writable opens a file.
struct WritableOpen {
  bool truncate = false;   // cut an existing file to zero length
  bool exclusive = false;  // fail (EEXIST) when anything exists under the name
  unsigned mode = 0644;    // of a file it creates, filtered by the umask
};

// Every call through which the launcher changes the data root. The update and the other modules
// receive them as one interface, so tests can make the k-th change fail, or kill the process right
// before it, and so prove that no interruption leaves a mixed installation behind. A failure
// names the call that failed, its errno and the path.
class FileOperations {
 public:
  virtual ~FileOperations() = default;

  // rename(2): replaces an existing target atomically.
  virtual OsResult<void> rename_replace(const std::filesystem::path& from,
                                        const std::filesystem::path& to) = 0;
  // link(2): fails with EEXIST when `link` exists; never replaces it.
  virtual OsResult<void> make_hard_link(const std::filesystem::path& existing,
                                        const std::filesystem::path& link) = 0;
  // Byte copy to a new or truncated target with the source's permission bits, not following a
  // link at either end, flushed to disk.
  virtual OsResult<void> copy_flushed(const std::filesystem::path& from,
                                      const std::filesystem::path& to) = 0;
  // unlink(2) of a file; a missing file is an error (ENOENT) the caller may ignore.
  virtual OsResult<void> remove_file(const std::filesystem::path& path) = 0;
  // Removes a folder with everything in it; a missing folder is fine.
  virtual OsResult<void> remove_tree(const std::filesystem::path& path) = 0;
  // Makes a folder with its missing parents.
  virtual OsResult<void> make_directories(const std::filesystem::path& path) = 0;
  // mkdir(2) of one folder with `mode` (filtered by the umask); fails with EEXIST when anything
  // exists under the name.
  virtual OsResult<void> make_directory(const std::filesystem::path& path, unsigned mode) = 0;
  // chmod(2): sets the permission bits to exactly `mode`.
  virtual OsResult<void> set_permissions(const std::filesystem::path& path, unsigned mode) = 0;
  // fsync of a folder, so that a rename or a new entry in it survives a power loss.
  virtual OsResult<void> sync_directory(const std::filesystem::path& folder) = 0;

  // Opens for writing: created when missing, never through a symbolic link, close-on-exec.
  virtual OsResult<File> open_writable(const std::filesystem::path& path,
                                       const WritableOpen& how) = 0;
  // Writes all bytes at `offset`.
  virtual OsResult<void> write_at(const File& file, std::uint64_t offset,
                                  std::span<const std::byte> bytes) = 0;
  // Cuts the file to `length`.
  virtual OsResult<void> truncate(const File& file, std::uint64_t length) = 0;
  // fsync(2).
  virtual OsResult<void> sync(const File& file) = 0;
  // Starts writing the given bytes to the disk without waiting, so a later sync has little left
  // to do. Only a hint: it changes nothing on disk that the file does not already hold, so it is
  // no step a test needs to interrupt.
  virtual void start_writeback(const File& file, std::uint64_t offset, std::uint64_t length) = 0;
};

// The operating system's own file operations.
FileOperations& system_file_operations();

// An open file that the update writes, with every change going through the operations it was
// opened with.
class WritableFile {
 public:
  WritableFile() = default;

  // Opens through `files` (see FileOperations::open_writable).
  static OsResult<WritableFile> open(FileOperations& files, const std::filesystem::path& path,
                                     const WritableOpen& how);
  // Created with mode 0644 when missing; `truncate` cuts it to zero length.
  static OsResult<WritableFile> open(FileOperations& files, const std::filesystem::path& path,
                                     bool truncate) {
    return open(files, path, WritableOpen{.truncate = truncate});
  }

  // Writes all bytes at `offset` (never at the file's end: a failed earlier write may have left
  // stray bytes there).
  OsResult<void> write_at(std::uint64_t offset, std::span<const std::byte> bytes) {
    return files_->write_at(file_, offset, bytes);
  }
  OsResult<void> truncate(std::uint64_t length) { return files_->truncate(file_, length); }
  void start_writeback(std::uint64_t offset, std::uint64_t length) {
    files_->start_writeback(file_, offset, length);
  }
  OsResult<void> sync() { return files_->sync(file_); }
  void close() { file_ = File(); }
  bool is_open() const { return file_.is_open(); }

 private:
  FileOperations* files_ = nullptr;
  File file_;
};

}  // namespace qm::platform
