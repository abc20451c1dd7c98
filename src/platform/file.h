#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/os_error.h"

namespace qm::platform {

// Whether an open or a metadata call follows a symbolic link in the last step of the path.
enum class Links { kFollow, kNoFollow };

// Owns one file descriptor. Every descriptor this type opens is close-on-exec: a descriptor
// leaked into a child keeps files (and flock locks such as game.lock) held by that child long after
// we closed our copy.
class File {
 public:
  static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

  File() = default;
  // Adopts `fd` (which should already be close-on-exec); -1 means no descriptor.
  explicit File(int fd) noexcept : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.release()) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens for reading. With Links::kNoFollow a symbolic link in the last step fails the open
  // (ELOOP) instead of reaching its target.
  static OsResult<File> open_read(const std::string& path, Links links = Links::kFollow);
  // Creates the file or truncates it; `mode` is filtered by the umask as usual. Only ever a
  // regular file: a symbolic link in the last step is refused rather than written through, and a
  // FIFO or a device under the name fails at once instead of waiting for a reader.
  static OsResult<File> open_write(const std::string& path, unsigned mode = 0644);
  // Creates a new file; fails when anything exists under that name (a link is never followed).
  static OsResult<File> create_new(const std::string& path, unsigned mode = 0644);
  // Opens a folder, e.g. to sync its entries.
  static OsResult<File> open_folder(const std::string& path);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Gives up ownership without closing.
  int release() noexcept;

  // Reads up to buffer.size() bytes; 0 means end of file. Retries on EINTR.
  OsResult<std::size_t> read_some(std::span<char> buffer);
  // Reads until end of file; fails (EFBIG) when more than `max_bytes` would be read.
  OsResult<std::string> read_all(std::size_t max_bytes = kUnbounded);
  // Writes every byte, continuing after short writes and EINTR.
  OsResult<void> write_all(std::string_view bytes);
  OsResult<void> sync();
  // Tells the system the file will be read from start to end, so it reads further ahead. Only a
  // hint: a failure changes nothing.
  void advise_sequential();
  // Closes and reports the error close() gives (delayed write errors show up here).
  OsResult<void> close();

 private:
  int fd_ = -1;
};

// Writes every byte to a descriptor this code does not own (say a child's input held elsewhere),
// continuing after short writes and EINTR.
OsResult<void> write_all(int fd, std::string_view bytes);

// Reads a whole regular file the way read_regular_file does (no link followed, never waiting on
// a FIFO or a device). A file that does not exist gives an empty optional, so callers can tell
// "absent" (use defaults) from "unreadable" (an error).
OsResult<std::optional<std::string>> read_file(const std::string& path,
                                               std::size_t max_bytes = File::kUnbounded);

}  // namespace qm::platform
