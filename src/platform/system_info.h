#pragma once

#include <cstdint>

#include "common/os_error.h"

namespace qm::platform {

// Facts about the machine that decisions depend on; tests inject their own values so a result
// never depends on the host running the tests.
class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  // Total physical memory in bytes (slightly below the installed amount, as the kernel reserves
  // some). Inside a container this is still the host's memory.
  virtual OsResult<std::uint64_t> total_memory_bytes() const = 0;
};

const SystemInfo& system_info();

}  // namespace qm::platform
