#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/os_error.h"
#include "platform/handle.h"

namespace qm::platform {

// Whether an open or a metadata call follows a symbolic link in the last step of the path.
enum class Links { kFollow, kNoFollow };

// An open file (or pipe end, or folder), owned. Every file this type opens is close-on-exec: a
// handle leaked into a child keeps files (and flock locks such as game.lock) held by that child
// long after we closed our copy.
class File {
 public:
  static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

  File() = default;
  explicit File(Handle handle) noexcept : handle_(std::move(handle)) {}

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

  bool is_open() const { return handle_.is_open(); }
  // The open file itself, e.g. to hand to a child through a SpawnRequest; the file keeps owning it.
  const Handle& handle() const { return handle_; }
  // Gives up ownership without closing.
  Handle release() && { return std::move(handle_); }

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
  OsResult<void> close() { return handle_.close(); }

 private:
  Handle handle_;
};

// Reads a whole regular file the way read_regular_file does (no link followed, never waiting on
// a FIFO or a device). A file that does not exist gives an empty optional, so callers can tell
// "absent" (use defaults) from "unreadable" (an error).
OsResult<std::optional<std::string>> read_file(const std::string& path,
                                               std::size_t max_bytes = File::kUnbounded);

}  // namespace qm::platform
