#include "platform/own_process.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/os_error.h"

namespace qm::platform {

OsResult<std::string> executable_path() {
  constexpr const char* kLink = "/proc/self/exe";
  std::string buffer(4096, '\0');
  const ssize_t length = ::readlink(kLink, buffer.data(), buffer.size());
  if (length < 0) return fail(OsError{"readlink", errno, kLink});
  // readlink cuts a longer target without saying so; a full buffer may be such a cut.
  if (static_cast<std::size_t>(length) >= buffer.size()) {
    return fail(OsError{"readlink", ENAMETOOLONG, kLink});
  }
  buffer.resize(static_cast<std::size_t>(length));
  // The kernel marks an executable that was unlinked or renamed over since the start.
  if (buffer.ends_with(" (deleted)")) return fail(OsError{"readlink", ENOENT, buffer});
  return buffer;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

bool is_own_single_link_file(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::geteuid();
}

std::size_t usable_processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  return std::max(CPU_COUNT(&set), 1);
}

}  // namespace qm::platform
