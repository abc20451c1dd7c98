/*
 * Tests the Environment interface. MapEnvironment is an in-memory map that keeps an empty value
 * apart from an unset name. process_environment reads the real variables of the process.
 */
#include "platform/environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qm::platform {
namespace {

using ::testing::Contains;

TEST(Environment, MapEnvironmentTellsUnsetFromEmpty) {
  MapEnvironment env({{"HOME", "/home/a"}, {"EMPTY", ""}});
  EXPECT_EQ(env.get("HOME"), "/home/a");
  EXPECT_EQ(env.get("EMPTY"), "");
  EXPECT_EQ(env.get("MISSING"), std::nullopt);
  env.unset("HOME");
  // entries lists NAME=value strings, so a variable set to the empty string appears as "EMPTY="
  // and an unset one disappears.
  EXPECT_EQ(env.entries(), (std::vector<std::string>{"EMPTY="}));
}

TEST(Environment, ProcessEnvironmentReadsTheRealOne) {
  // CTest gives every test this variable.
  const auto value = process_environment().get("QM_SOURCE_DIR");
  ASSERT_TRUE(value);
  EXPECT_THAT(process_environment().entries(), Contains("QM_SOURCE_DIR=" + *value));
  // A name that is not set gives nullopt, not an empty string.
  EXPECT_EQ(process_environment().get("QM_SURELY_NOT_SET_ANYWHERE"), std::nullopt);
}

}  // namespace
}  // namespace qm::platform
