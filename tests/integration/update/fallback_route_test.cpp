/*
 * End-to-end tests of run_update when the release server can be reached only through
 * config.fallback_address. FakeReleaseBackend serves a signed manifest and its objects over
 * loopback. The first test maps the normal address to a refused port and checks that the manifest
 * and every object arrive by the fallback, still named backend.test. The second test gives a
 * fallback address without a port, which stops the update before any request is made.
 */
#include <gtest/gtest.h>

#include "tests/support/fake_clock.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_test_ca.h"
#include "tests/support/update/fake_release_backend.h"
#include "update/base/messages.h"
#include "update/pipeline.h"

namespace qm::update {
namespace {

using test::ReleaseFile;

// The release server is "https://backend.test/"; its normal address refuses every connection and
// only the fixed fallback address reaches it. The manifest and every object must come that way.
TEST(UpdateThroughFallback, RefusedBackendAddressIsBypassedForManifestAndObjects) {
  test::TestCa ca;
  test::FakeReleaseBackend backend(&ca);
  test::ClosedPort refused;
  Config& config = backend.config();
  // connect_to sends backend.test:443 to a loopback port that refuses connections.
  config.connect_to = {"backend.test:443:127.0.0.1:" + std::to_string(refused.port())};
  config.fallback_address = "127.0.0.1:" + std::to_string(backend.server().port());
  const std::vector<ReleaseFile> files = {
      {"launch.json", R"({"v":1})"},
      {"libraries/a.jar", std::string(3 * 1024 * 1024, 'a')},
      {"versions/b.json", "b"},
  };
  backend.publish(files);
  test::TempDir root;
  test::RecordingSleeper sleeper;
  UpdateStatusHandle status;

  auto result = run_update(root.path(), backend.channel(), status, true,
                           {.config = backend.config(), .sleeper = sleeper});

  ASSERT_TRUE(result) << result.error();
  std::map<std::string, std::string> expected;
  for (const ReleaseFile& file : files) expected[file.path] = file.content;
  EXPECT_EQ(test::game_tree(root.path()), expected);
  const auto requests = backend.server().requests();
  // One manifest request and one request per file. The 3 MiB object also arrives in a single
  // request.
  ASSERT_EQ(requests.size(), 1 + files.size());
  EXPECT_EQ(requests.front().path(), test::FakeReleaseBackend::manifest_path());
  for (const auto& request : requests) {
    EXPECT_EQ(request.tls_server_name, "backend.test") << request.target;
    EXPECT_EQ(request.header("Host"), "backend.test") << request.target;
  }
  EXPECT_EQ(backend.object_requests().size(), files.size());
  EXPECT_TRUE(sleeper.sleeps().empty());  // no attempt failed: each retry is inside the send
}

TEST(UpdateThroughFallback, UnreadableFallbackAddressMeansNoClientAndNoRequest) {
  test::FakeReleaseBackend backend;
  // The address has no port, so it cannot be read. Building the client fails, and no connection is
  // attempted.
  backend.config().fallback_address = "127.0.0.1";
  backend.publish({{"launch.json", "{}"}});
  test::TempDir root;
  UpdateStatusHandle status;

  auto result =
      run_update(root.path(), backend.channel(), status, true, {.config = backend.config()});

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), messages::kHttpUnavailable);
  EXPECT_EQ(backend.server().request_count(), 0u);
}

}  // namespace
}  // namespace qm::update
