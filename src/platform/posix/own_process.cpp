#include "platform/own_process.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/os_error.h"

namespace qm::platform {

Result<std::string> executable_path() {
  std::string buffer(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length < 0) return fail(describe_os_error("readlink /proc/self/exe", errno));
  if (static_cast<std::size_t>(length) >= buffer.size()) return fail("executable path too long");
  buffer.resize(static_cast<std::size_t>(length));
  // The kernel marks an executable that was unlinked or renamed over since the start.
  if (buffer.ends_with(" (deleted)")) return fail("executable deleted: " + buffer);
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
