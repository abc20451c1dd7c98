#include "platform/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"
#include "platform/file_metadata.h"
#include "platform/posix/open_regular.h"

namespace qm::platform {

OsResult<File> open_regular(const std::string& path, int flags, unsigned mode,
                            std::string_view what) {
  // Without O_NONBLOCK an open for reading waits for a FIFO's writer, and one for writing for its
  // reader, for good. O_TRUNC, where asked for, has no effect on anything but a regular file.
  File file{
      Handle(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode))};
  if (!file.is_open()) return fail(OsError{what, errno, path});
  QM_TRY_ASSIGN(metadata, file_metadata(file));
  if (metadata.kind != FileKind::kRegular) return fail(OsError{"open regular file", EINVAL, path});
  // The flag is shared with every holder of the descriptor, a child given it as its output too.
  const int status = ::fcntl(file.handle().native(), F_GETFL);
  if (status < 0 || ::fcntl(file.handle().native(), F_SETFL, status & ~O_NONBLOCK) != 0) {
    return fail(OsError{"fcntl", errno, path});
  }
  return file;
}

OsResult<File> open_regular_file(const std::string& path) {
  return open_regular(path, O_RDONLY, 0, "open");
}

OsResult<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
  QM_TRY_ASSIGN(file, open_regular_file(path));
  auto bytes = file.read_all(max_bytes);
  if (!bytes) return fail(OsError{bytes.error().operation, bytes.error().code, path});
  return std::move(*bytes);
}

OsResult<std::optional<std::string>> read_file(const std::string& path, std::size_t max_bytes) {
  auto bytes = read_regular_file(path, max_bytes);
  if (!bytes) {
    if (bytes.error().code == ENOENT) return std::optional<std::string>();
    return fail(std::move(bytes.error()));
  }
  return std::optional<std::string>(std::move(*bytes));
}

OsResult<void> write_regular_file(const std::string& path, std::string_view bytes, unsigned mode) {
  QM_TRY_ASSIGN(file, File::open_write(path, mode));
  auto written = file.write_all(bytes);
  if (!written) return fail(OsError{written.error().operation, written.error().code, path});
  auto closed = file.close();
  if (!closed) return fail(OsError{closed.error().operation, closed.error().code, path});
  return {};
}

OsResult<void> remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return fail(OsError{"unlink", errno, path});
  return {};
}

}  // namespace qm::platform
