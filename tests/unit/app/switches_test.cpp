/*
 * Tests handle_self_update_switches, which scans the start arguments. The build-info switch prints
 * one JSON line, ends the start and never runs the helper, whichever order it shares with the
 * helper switch. The helper switch alone runs the helper once and ends the start. Partial,
 * differently cased or value-carrying arguments print nothing and let the start continue.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "app/build_info.h"

namespace qm::app {
namespace {

// Output is captured in memory through POSIX open_memstream; done gets the handler's answer and
// helper_runs, when given, the helper's call count.
std::string printed(const std::vector<std::string>& argv, bool* done, int* helper_runs = nullptr) {
  Config config;
  config.version = "0.1.23";
  config.build_id = "b1";
  // The expected line shows the trailing slash dropped from api and the IPv6 host kept in brackets
  // in gameTls with port 25565.
  config.backend_base = "http://[::1]:9000/";
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  int runs = 0;
  *done = handle_self_update_switches(argv, config, out, [&runs] { ++runs; });
  if (helper_runs != nullptr) *helper_runs = runs;
  // The buffer and size are only final after the stream is closed, so fclose must come before they
  // are read.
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
    int helper_runs = -1;
    EXPECT_EQ(printed(argv, &done, &helper_runs), line);
    EXPECT_TRUE(done);
    EXPECT_EQ(helper_runs, 0);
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
    // done starts true so that the handler is seen to set it to false.
    bool done = true;
    EXPECT_EQ(printed(argv, &done), "");
    EXPECT_FALSE(done);
  }
  bool done = false;
  int helper_runs = 0;
  EXPECT_EQ(printed({"l", "--quelmarin-self-update-helper"}, &done, &helper_runs), "");
  EXPECT_TRUE(done);
  EXPECT_EQ(helper_runs, 1);
}

}  // namespace
}  // namespace qm::app
