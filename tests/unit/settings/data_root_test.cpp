/*
 * Tables the choice of data root: an absolute XDG_DATA_HOME gets Quelmarin appended, otherwise an
 * absolute HOME gets .local/share/Quelmarin, and when neither is usable the failure text comes
 * back instead of a path.
 */
#include "settings/data_root.h"

#include <gtest/gtest.h>

#include <optional>

namespace qm::settings {
namespace {

TEST(DataRoot, Table) {
  struct Case {
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
    std::string expected;  // the path, or the failure text
  };
  const std::string missing = "XDG_DATA_HOME и HOME отсутствуют";
  // A trailing slash does not double the separator: /data/ gives /data/Quelmarin and / gives
  // /Quelmarin.
  const Case cases[] = {
      {"/data", "/home/p", "/data/Quelmarin"},
      {"/data/", std::nullopt, "/data/Quelmarin"},
      {"/", std::nullopt, "/Quelmarin"},
      {std::nullopt, "/home/p", "/home/p/.local/share/Quelmarin"},
      // Empty or relative values would give a root relative to the current folder.
      {"", "/home/p", "/home/p/.local/share/Quelmarin"},
      {"rel/dir", "/home/p", "/home/p/.local/share/Quelmarin"},
      {std::nullopt, std::nullopt, missing},
      {"", "", missing},
      {"rel", "also/rel", missing},
  };
  for (const Case& c : cases) {
    platform::MapEnvironment env;
    if (c.xdg_data_home) env.set("XDG_DATA_HOME", *c.xdg_data_home);
    if (c.home) env.set("HOME", *c.home);
    // A path and a failure text are compared as one string, so both share the expected column.
    Result<std::string> root = data_root(env);
    EXPECT_EQ(root ? *root : root.error(), c.expected)
        << c.xdg_data_home.value_or("<unset>") << " " << c.home.value_or("<unset>");
  }
}

}  // namespace
}  // namespace qm::settings
