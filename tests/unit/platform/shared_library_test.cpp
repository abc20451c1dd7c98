/*
 * Tests that SharedLibrary loads libc by its soname and resolves a real symbol, that an unknown
 * symbol gives null, and that a missing library fails with ELIBACC.
 */
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qm::platform {
namespace {

TEST(SharedLibrary, BindsTheSymbolsOfALoadedLibrary) {
  OsResult<SharedLibrary> libc = SharedLibrary::load("libc.so.6");
  ASSERT_TRUE(libc.has_value());
  // The symbol is cast to strlen's own signature before it is called.
  auto* length = reinterpret_cast<std::size_t (*)(const char*)>(libc->symbol("strlen"));
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("four"), 4u);
  EXPECT_EQ(libc->symbol("qm_no_such_symbol"), nullptr);
}

TEST(SharedLibrary, AMissingLibraryIsAnError) {
  OsResult<SharedLibrary> missing = SharedLibrary::load("libqm-no-such-library.so.1");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), (OsError{"load", ELIBACC, "libqm-no-such-library.so.1"}));
}

}  // namespace
}  // namespace qm::platform
