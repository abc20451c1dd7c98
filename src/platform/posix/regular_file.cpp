#include "platform/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"
#include "platform/file_metadata.h"

namespace qm::platform {

OsResult<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
  // O_NONBLOCK only matters for the open itself: a FIFO opened for reading would otherwise wait
  // for a writer. The type is checked before the first read.
  File file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.is_open()) return fail(OsError{"open", errno, path});
  QM_TRY_ASSIGN(metadata, file_metadata(file));
  if (metadata.kind != FileKind::kRegular) return fail(OsError{"open regular file", EINVAL, path});
  auto bytes = file.read_all(max_bytes);
  if (!bytes) return fail(OsError{bytes.error().operation, bytes.error().code, path});
  return std::move(*bytes);
}

OsResult<void> remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return fail(OsError{"unlink", errno, path});
  return {};
}

}  // namespace qm::platform
