/*
 * Tests that runtime_dir uses XDG_RUNTIME_DIR from the given environment only when its value is an
 * absolute path, and otherwise returns the fallback.
 */
#include "platform/runtime_dir.h"

#include <gtest/gtest.h>

#include <optional>

namespace qm::platform {
namespace {

TEST(RuntimeDir, OnlyAnAbsoluteValueCounts) {
  struct Case {
    std::optional<std::string> value;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "/fallback"},
      {"", "/fallback"},
      {"run/user/1000", "/fallback"},
      {"/run/user/1000", "/run/user/1000"},
  };
  for (const auto& c : cases) {
    MapEnvironment env;
    // An unset variable and an empty value are separate cases; both give the fallback.
    if (c.value) env.set("XDG_RUNTIME_DIR", *c.value);
    EXPECT_EQ(runtime_dir(env, "/fallback"), c.expected);
  }
}

}  // namespace
}  // namespace qm::platform
