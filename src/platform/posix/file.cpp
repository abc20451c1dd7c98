/*
 * Opens, reads and writes files through POSIX descriptors owned by File. Each descriptor opened
 * here is close-on-exec, and reads and writes retry on EINTR.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/metadata_of.h"
#include "platform/posix/open_regular.h"

namespace qm::platform {
namespace {

// A failure names the operation, errno and path; mode matters only when flags include O_CREAT.
OsResult<File> open_with(const std::string& path, int flags, unsigned mode, std::string_view what) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return fail(OsError{what, errno, path});
  return File(Handle(fd));
}

}  // namespace

OsResult<File> File::open_read(const std::string& path, Links links) {
  // O_NOCTTY: a terminal opened under a file's name never becomes our controlling terminal.
  const int flags = O_RDONLY | O_NOCTTY | (links == Links::kNoFollow ? O_NOFOLLOW : 0);
  return open_with(path, flags, 0, "open");
}

OsResult<File> File::open_write(const std::string& path, unsigned mode) {
  return open_regular(path, O_WRONLY | O_CREAT | O_TRUNC, mode, "create");
}

OsResult<File> File::create_new(const std::string& path, unsigned mode) {
  // O_EXCL with O_NOFOLLOW fails when anything exists at the path, a symbolic link included, so
  // the file is always new.
  return open_with(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode, "create");
}

OsResult<File> File::open_folder(const std::string& path) {
  return open_with(path, O_RDONLY | O_DIRECTORY, 0, "open folder");
}

OsResult<std::size_t> File::read_some(std::span<char> buffer) {
  for (;;) {
    // Zero means end of file; a short count is returned as it is, so callers must loop.
    const ssize_t n = ::read(handle_.native(), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(OsError{"read", errno, {}});
  }
}

OsResult<std::string> File::read_all(std::size_t max_bytes) {
  std::string bytes;
  if (auto info = metadata_at(handle_.native(), "", AT_EMPTY_PATH); info && info->size > 0) {
    // A hint only: the file may grow or shrink while we read.
    bytes.reserve(std::min<std::uint64_t>(info->size, max_bytes));
  }
  char chunk[65536];
  for (;;) {
    QM_TRY_ASSIGN(n, read_some(chunk));
    if (n == 0) return bytes;
    // Written as a subtraction so the test cannot overflow: with max_bytes 100 and 90 bytes held,
    // a 20-byte chunk exceeds 10 and fails with EFBIG.
    if (n > max_bytes - bytes.size()) return fail(OsError{"read", EFBIG, {}});
    bytes.append(chunk, n);
  }
}

OsResult<void> File::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(handle_.native(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(OsError{"write", errno, {}});
    }
    // write may take fewer bytes than given, so the loop continues with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

OsResult<void> File::sync() {
  if (::fsync(handle_.native()) != 0) return fail(OsError{"fsync", errno, {}});
  return {};
}

// An offset and a length of zero cover the whole file; the advice is only a hint, so its result is
// ignored.
void File::advise_sequential() {
  (void)::posix_fadvise(handle_.native(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

}  // namespace qm::platform
