#include "common/result.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

Result<int> half(int value) {
  if (value % 2 != 0) return fail("нечётное число");
  return value / 2;
}

Result<int> quarter(int value) {
  QM_TRY_ASSIGN(h, half(value));
  return half(h);
}

TEST(Result, TryAssignPassesTheFirstErrorUp) {
  EXPECT_EQ(quarter(8).value(), 2);
  EXPECT_EQ(quarter(6).error(), "нечётное число");
  EXPECT_EQ(quarter(3).error(), "нечётное число");
}

}  // namespace
}  // namespace qm
