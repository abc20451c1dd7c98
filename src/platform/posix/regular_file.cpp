#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_error.h"
#include "platform/file.h"

namespace qm::platform {

Result<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
  // O_NONBLOCK only matters for the open itself: a FIFO opened for reading would otherwise wait
  // for a writer. The type is checked before the first read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(describe_os_error("open " + path, errno));
  File file(fd);
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) return fail(describe_os_error("fstat " + path, errno));
  if (!S_ISREG(info.st_mode)) return fail(path + ": not a regular file");
  return file.read_all(max_bytes);
}

Result<void> remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return fail(describe_os_error("unlink " + path, errno));
  return {};
}

}  // namespace qm::platform
