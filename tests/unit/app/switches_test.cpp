#include <gtest/gtest.h>

#include <cstdio>

#include "app/build_info.h"

namespace qm::app {
namespace {

std::string printed(const std::vector<std::string>& argv, bool* done) {
  Config config;
  config.version = "0.1.23";
  config.build_id = "b1";
  config.backend_base = "http://[::1]:9000/";
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  *done = handle_self_update_switches(argv, config, out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(StartSwitches, BuildInfoWinsAndPrintsOneLine) {
  const std::string line =
      R"({"version":"0.1.23","buildId":"b1","api":"http://[::1]:9000","gameTls":"[::1]:25565"})"
      "\n";
  for (const auto& argv : std::vector<std::vector<std::string>>{
           {"l", "--quelmarin-build-info"},
           {"l", "--quelmarin-self-update-helper", "--quelmarin-build-info"},
           {"l", "--quelmarin-build-info", "--quelmarin-self-update-helper"}}) {
    bool done = false;
    EXPECT_EQ(printed(argv, &done), line);
    EXPECT_TRUE(done);
  }
}

TEST(StartSwitches, OnlyWholeArgumentsCount) {
  for (const auto& argv :
       std::vector<std::vector<std::string>>{{"l"},
                                             {"l", "--quelmarin-build-info=1"},
                                             {"l", "--QUELMARIN-build-info"},
                                             {"l", "x--quelmarin-build-info"},
                                             {"l", "--quelmarin-update-ready=/tmp/job"},
                                             {"l", "--quelmarin-game-lock-owner=5"}}) {
    bool done = true;
    EXPECT_EQ(printed(argv, &done), "");
    EXPECT_FALSE(done);
  }
  bool done = false;
  EXPECT_EQ(printed({"l", "--quelmarin-self-update-helper"}, &done), "");
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace qm::app
