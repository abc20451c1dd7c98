#include "common/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qm {
namespace {

TEST(OsError, DescribesTheCallThePathAndTheSystemsText) {
  struct Case {
    OsError error;
    std::string text;
  };
  const Case cases[] = {
      {{"open", ENOENT, "/a/b"}, "open /a/b: No such file or directory"},
      {{"read", EISDIR, {}}, "read: Is a directory"},
      {{"rename", EXDEV, "/x y"}, "rename /x y: Invalid cross-device link"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.error), c.text);
}

}  // namespace
}  // namespace qm
