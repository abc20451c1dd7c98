/*
 * Checks total_memory_bytes against the MemTotal line of /proc/meminfo, which the kernel gives in
 * KiB; hence the factor of 1024.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/file.h"

namespace qm::platform {
namespace {

TEST(SystemInfo, TotalMemoryIsTheKernelsMemTotal) {
  auto meminfo = platform::read_file("/proc/meminfo");
  ASSERT_TRUE(meminfo && meminfo->has_value());
  unsigned long long kib = 0;
  // The pattern matches only when MemTotal is the file's first line.
  ASSERT_EQ(std::sscanf((*meminfo)->c_str(), "MemTotal: %llu kB", &kib), 1);
  EXPECT_EQ(system_info().total_memory_bytes().value(), kib * 1024);
}

}  // namespace
}  // namespace qm::platform
