/*
 * Reports total physical memory through sysinfo, answered by one process-wide PosixSystemInfo that
 * system_info() hands out.
 */
#include "platform/system_info.h"

#include <sys/sysinfo.h>

#include <cerrno>

#include "common/os_error.h"

namespace qm::platform {
namespace {

class PosixSystemInfo final : public SystemInfo {
 public:
  OsResult<std::uint64_t> total_memory_bytes() const override {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return fail(OsError{"sysinfo", errno, {}});
    // totalram counts units of mem_unit bytes, so 2048 units of 4096 bytes gives 8388608.
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
  }
};

}  // namespace

const SystemInfo& system_info() {
  static const PosixSystemInfo info;
  return info;
}

}  // namespace qm::platform
