#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qm::platform {

// Owns one file descriptor. Every descriptor this type opens is close-on-exec: a descriptor
// leaked into a child keeps files (and flock locks such as game.lock) held by that child long after
// we closed our copy.
//
// Error texts are short internal English ("open /x: No such file or directory"); callers that
// show a failure map it to their own text.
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

  static Result<File> open_read(const std::string& path);
  // Creates the file or truncates it; `mode` is filtered by the umask as usual.
  static Result<File> open_write(const std::string& path, unsigned mode = 0644);
  // Creates a new file; fails when anything exists under that name (a link is never followed).
  static Result<File> create_new(const std::string& path, unsigned mode = 0644);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Gives up ownership without closing.
  int release() noexcept;

  // Reads up to buffer.size() bytes; 0 means end of file. Retries on EINTR.
  Result<std::size_t> read_some(std::span<char> buffer);
  // Reads until end of file; fails when more than `max_bytes` would be read.
  Result<std::string> read_all(std::size_t max_bytes = kUnbounded);
  // Writes every byte, continuing after short writes and EINTR.
  Result<void> write_all(std::string_view bytes);
  Result<void> sync();
  // Tells the system the file will be read from start to end, so it reads further ahead. Only a
  // hint: a failure changes nothing.
  void advise_sequential();
  // Closes and reports the error close() gives (delayed write errors show up here).
  Result<void> close();

 private:
  int fd_ = -1;
};

// Reads a whole file. A file that does not exist gives an empty optional, so callers can tell
// "absent" (use defaults) from "unreadable" (an error).
Result<std::optional<std::string>> read_file(const std::string& path,
                                             std::size_t max_bytes = File::kUnbounded);

}  // namespace qm::platform
