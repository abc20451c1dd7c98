/*
 * Checks the memory rule that turns a machine's total RAM into a total, a largest allowed choice
 * and a recommended choice in GiB, the check of a chosen size against that rule, and the rule's
 * JSON form. FakeSystemInfo reports either a fixed total or a failure to the calls under test.
 */
#include "settings/memory.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/fake_system_info.h"

namespace qm::settings {
namespace {

// Binary units: 1 GiB is 2^30 bytes and 1 MiB is 2^20.
constexpr std::uint64_t kGiB = 1ull << 30;
constexpr std::uint64_t kMiB = 1ull << 20;

test::FakeSystemInfo machine_with(std::uint64_t bytes) { return test::FakeSystemInfo(bytes); }

TEST(MemoryRule, Table) {
  struct Case {
    std::uint64_t bytes;
    LauncherMemory expected;
  };
  // The total is rounded up to whole GiB: 15 GiB plus one byte gives 16, 12 GiB less 5 MiB gives
  // 12, one byte gives 1. In the table the largest choice is the total less 2 below 12 GiB, then 8
  // at 12, 12 at 16 and 16 at 64, never below 0, and the recommended size is at most 6.
  const Case cases[] = {
      {8 * kGiB, {8, 6, 4}},   {12 * kGiB, {12, 8, 6}},  {12 * kGiB - 5 * kMiB, {12, 8, 6}},
      {4 * kGiB, {4, 2, 2}},   {64 * kGiB, {64, 16, 6}}, {15 * kGiB + 1, {16, 12, 6}},
      {0, {0, 0, 0}},          {1, {1, 0, 0}},           {10 * kGiB, {10, 8, 6}},
      {11 * kGiB, {11, 9, 6}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(memory_rule(c.bytes), c.expected) << c.bytes;
  }
}

// A choice is allowed from 4 GiB up to the rule's largest; on either side of that range the
// message names 4 and that largest, 4–6 for an 8 GiB machine and 4–16 for 64 GiB.
TEST(MemoryRule, ChoiceOutsideTheRangeNamesTheLargestAllowed) {
  EXPECT_TRUE(check_memory_choice(6, machine_with(8 * kGiB)));
  EXPECT_TRUE(check_memory_choice(4, machine_with(8 * kGiB)));
  EXPECT_EQ(check_memory_choice(8, machine_with(8 * kGiB)).error(),
            "Недостаточно памяти: выберите 4–6 ГБ в настройках; оставьте память для Linux");
  EXPECT_EQ(check_memory_choice(3, machine_with(64 * kGiB)).error(),
            "Недостаточно памяти: выберите 4–16 ГБ в настройках; оставьте память для Linux");
  // A 4 GiB machine can give the game nothing.
  EXPECT_EQ(check_memory_choice(4, machine_with(4 * kGiB)).error(),
            "Недостаточно памяти: выберите 4–2 ГБ в настройках; оставьте память для Linux");
}

// A failing system query gives the same text from both calls, so neither works from an assumed
// total.
TEST(MemoryRule, UnknownTotalIsReportedByBothCalls) {
  const test::FakeSystemInfo unknown(fail(OsError{"sysinfo", EFAULT, {}}));
  EXPECT_EQ(launcher_memory(unknown).error(), "Не удалось определить RAM компьютера");
  EXPECT_EQ(check_memory_choice(4, unknown).error(), "Не удалось определить RAM компьютера");
}

// Keys are written as total, max, recommended, each as an integer.
TEST(MemoryRule, WrittenInDeclaredKeyOrder) {
  EXPECT_EQ(serialize_launcher_memory({64, 16, 6}),
            R"({"totalGb":64,"maxGb":16,"recommendedGb":6})");
}

}  // namespace
}  // namespace qm::settings
