#include "platform/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/atomic_write.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "tests/support/planted_file.h"
#include "tests/support/temp_dir.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;
using test::Planted;

// Every way the core reads, writes or locks a file of its own, each against a FIFO and a link
// under the file's name: it fails at once and nothing reaches the link's target.
TEST(RegularFileLayer, EveryOpenRefusesAFifoOrALinkAtOnce) {
  struct Case {
    std::string name;
    std::function<bool(const std::string&)> succeeds;
  };
  const Case cases[] = {
      {"read_file", [](const std::string& p) { return read_file(p).has_value(); }},
      {"read_regular_file",
       [](const std::string& p) { return read_regular_file(p, 64).has_value(); }},
      {"open_regular_file", [](const std::string& p) { return open_regular_file(p).has_value(); }},
      {"File::open_write", [](const std::string& p) { return File::open_write(p).has_value(); }},
      {"write_regular_file",
       [](const std::string& p) { return write_regular_file(p, "new").has_value(); }},
      {"atomic_write's sibling",
       [](const std::string& p) {
         return atomic_write(fs::path(p).parent_path() / "state.json", "new",
                             {.temp_name = fs::path(p).filename().string()})
             .has_value();
       }},
      {"FileLock", [](const std::string& p) { return FileLock::try_acquire(p).has_value(); }},
  };
  for (const Case& c : cases) {
    for (const Planted kind : test::kPlantedKinds) {
      SCOPED_TRACE(c.name + " on " + std::string(test::planted_name(kind)));
      test::TempDir dir;
      const fs::path path = fs::path(dir.path()) / "state";
      const fs::path outside = fs::path(dir.path()) / "outside";
      test::plant(kind, path, outside);
      bool succeeded = true;
      EXPECT_TRUE(test::returns_without_waiting([&] { succeeded = c.succeeds(path); }, path));
      EXPECT_FALSE(succeeded);
      if (kind == Planted::kLink) {
        EXPECT_EQ(test::read_test_file(outside), "outside");
      }
    }
  }
}

TEST(RegularFileLayer, WritesInPlaceAndHandsBackABlockingDescriptor) {
  test::TempDir dir;
  const std::string path = dir.file("stamp");
  ASSERT_TRUE(write_regular_file(path, "a longer first content"));
  ASSERT_TRUE(write_regular_file(path, "12"));
  EXPECT_EQ(test::read_test_file(path), "12");
  // The descriptor may become a child's output (the game's log); it must not be left
  // non-blocking.
  auto written = File::open_write(path);
  ASSERT_TRUE(written);
  EXPECT_EQ(::fcntl(written->handle().native(), F_GETFL) & O_NONBLOCK, 0);
  auto read = open_regular_file(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(::fcntl(read->handle().native(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(read->read_all().value(), "");
}

}  // namespace
}  // namespace qm::platform
