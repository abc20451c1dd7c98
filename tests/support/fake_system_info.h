#pragma once

#include <cstdint>

#include "platform/system_info.h"

namespace qm::test {

// A machine with a chosen amount of memory, or one whose memory cannot be read.
class FakeSystemInfo final : public platform::SystemInfo {
 public:
  explicit FakeSystemInfo(OsResult<std::uint64_t> total_memory) : total_memory_(total_memory) {}
  OsResult<std::uint64_t> total_memory_bytes() const override { return total_memory_; }

 private:
  OsResult<std::uint64_t> total_memory_;
};

}  // namespace qm::test
