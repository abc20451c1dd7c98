/*
 * Tests the device request helpers against a local HTTP test server and an in-memory credential
 * store. The fixture builds its config from the server and parses the backend base once; send
 * passes both on, together with the method, the path, an optional bearer and an optional JSON
 * body. The cases cover the reply size bound chosen by method and path, how each status and each
 * non-JSON body comes back, how requests are shaped, bearers that are refused, revocation decided
 * by status, and which stored devices count as trusted.
 */
#include "device/device_request.h"

#include <gtest/gtest.h>

#include <string>

#include "device/credential.h"
#include "device/messages.h"
#include "network/backend.h"
#include "tests/support/fake_backend.h"
#include "tests/support/http_test_server.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/test_config.h"

namespace qm::device {
namespace {

using test::Framing;
using test::Reply;
namespace fake = test::fake_backend;

// A JSON text of exactly `size` bytes.
std::string json_of_size(std::size_t size) { return "\"" + std::string(size - 2, 'a') + "\""; }

class DeviceRequest : public testing::Test {
 protected:
  Result<account::BackendReply> send(std::string_view method, std::string_view path,
                                     std::optional<std::string> bearer = std::nullopt,
                                     std::optional<nlohmann::json> body = std::nullopt) {
    return send_device_request(config_, base_, method, path, bearer, body);
  }

  test::HttpTestServer server_;
  Config config_ = test::make_config(server_);
  // base_ is derived from config_, so it must stay declared after it; value() throws if the
  // configured base does not parse.
  Url base_ = network::parse_backend_base(config_.backend_base).value();
};

// Only a GET to exactly the profile path may return up to 1 MiB (1048576 bytes accepted, 1048577
// refused); a POST to it or a path below it falls back to 32 KiB, where 32768 passes and 32769
// fails under chunked, close-delimited and announced-length framing.
TEST_F(DeviceRequest, BoundsTheReplyByWhatWasAsked) {
  const std::string other_path = "/api/auth/devices/x/authenticate";
  const std::string nickname_path = fake::kProfilePath + "/nickname";
  const struct {
    const char* name;
    std::string method;
    std::string path;
    std::size_t size;
    Framing framing;
    bool ok;
  } cases[] = {
      {"profile, 1 MiB chunked", "GET", fake::kProfilePath, 1048576, Framing::kChunked, true},
      {"profile, 1 MiB + 1", "GET", fake::kProfilePath, 1048577, Framing::kChunked, false},
      {"profile by POST", "POST", fake::kProfilePath, 32769, Framing::kContentLength, false},
      {"path after profile", "GET", nickname_path, 32769, Framing::kContentLength, false},
      {"32 KiB chunked", "POST", other_path, 32768, Framing::kChunked, true},
      {"32 KiB + 1 chunked", "POST", other_path, 32769, Framing::kChunked, false},
      {"32 KiB + 1 until close", "POST", other_path, 32769, Framing::kClose, false},
      {"40000 announced", "GET", other_path, 40000, Framing::kContentLength, false},
  };
  for (const auto& c : cases) {
    // json_of_size gives a JSON string of exactly c.size bytes, so the accepted body holds c.size
    // - 2 characters, as checked below.
    Reply reply = test::json_reply(200, json_of_size(c.size));
    reply.framing = c.framing;
    server_.enqueue(c.method, c.path, reply);
    auto result = send(c.method, c.path);
    ASSERT_EQ(result.has_value(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(result->body.get_ref<const std::string&>().size(), c.size - 2) << c.name;
    } else {
      EXPECT_EQ(result.error(), messages::kInvalidBackendResponse) << c.name;
    }
  }
}

// An empty body and an HTML body both come back as null with their status kept; a JSON error body
// is handed back as it is.
TEST_F(DeviceRequest, HandsBackEveryStatusWithItsBodyOrNull) {
  server_.enqueue("GET", "/a", test::text_reply(200, ""));
  server_.enqueue("GET", "/b", test::text_reply(200, "<html>hi</html>", "text/html"));
  server_.enqueue("GET", "/c", test::json_reply(500, R"({"code":"BROKEN"})"));
  server_.enqueue("GET", "/d", test::text_reply(302, "moved").set_header("Location", "/elsewhere"));

  EXPECT_EQ(send("GET", "/a").value(), (account::BackendReply{200, nullptr}));
  EXPECT_EQ(send("GET", "/b").value(), (account::BackendReply{200, nullptr}));
  EXPECT_EQ(send("GET", "/c").value(), (account::BackendReply{500, {{"code", "BROKEN"}}}));
  EXPECT_EQ(send("GET", "/d").value(), (account::BackendReply{302, nullptr}));
  // No request went to the Location target, so the 302 is returned and not followed.
  for (const auto& request : server_.requests()) EXPECT_NE(request.path(), "/elsewhere");
}

TEST_F(DeviceRequest, ShapesTheRequest) {
  server_.enqueue("POST", "/with-body", test::json_reply(200, "{}"));
  server_.enqueue("POST", "/lower-get", test::json_reply(200, "{}"));
  ASSERT_TRUE(
      send("POST", "/with-body", "token-1", nlohmann::json{{"z", 1}, {"a", {{"y", 2}, {"b", 3}}}}));
  ASSERT_TRUE(send("get", "/lower-get"));

  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer token-1");
  EXPECT_EQ(requests[0].header("Cache-Control"), "no-store");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].body, R"({"a":{"b":3,"y":2},"z":1})");
  // A lower-case get is not treated as GET.
  EXPECT_EQ(requests[1].method, "POST") << "only the exact text GET makes a GET";
  EXPECT_EQ(requests[1].header("Authorization"), std::nullopt);
  EXPECT_EQ(requests[1].header("Content-Type"), std::nullopt);
  EXPECT_EQ(requests[1].body, "");
}

// A bearer holding CR LF or a NUL byte is refused as if the backend were unavailable, and the
// server count shows that nothing was sent.
TEST_F(DeviceRequest, RefusesABearerThatWouldAddHeaders) {
  auto result = send("GET", "/x", std::string(20, 'a') + "\r\nX-Evil: 1");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), messages::kBackendUnavailable);
  EXPECT_EQ(send("GET", "/x", std::string("a\0b", 3)).error(), messages::kBackendUnavailable);
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(DeviceRequest, RevocationIsConfirmedByTheStatus) {
  const StoredDevice device{fake::kDeviceId, fake::kDeviceCredential, config_.backend_base, true};
  // 204, 401 and 404 confirm the revocation; 200, 403 and 500 do not, but they are not errors
  // either.
  for (int status : {204, 401, 404, 200, 403, 500}) {
    server_.enqueue("POST", fake::kRevokePath, test::json_reply(status, ""));
    EXPECT_EQ(revoke_device(config_, base_, device).value(),
              status == 204 || status == 401 || status == 404)
        << status;
  }
  // The last revoke request authenticates with the device credential and carries no body.
  auto request = server_.requests().back();
  EXPECT_EQ(request.header("Authorization"), "Bearer " + fake::kDeviceCredential);
  EXPECT_EQ(request.body, "");

  test::ClosedPort closed;
  Config offline = test::make_config("http://127.0.0.1:" + std::to_string(closed.port()) + "/");
  Url offline_base = network::parse_backend_base(offline.backend_base).value();
  // Without a connection the revocation is an error, not a false.
  EXPECT_EQ(revoke_device(offline, offline_base, device).error(), messages::kBackendUnavailable);
}

// A device is accepted only without a pending revoke, for the same endpoint, with a valid id and a
// full-length secret; 42 characters are refused.
TEST(RequireTrustedDevice, AcceptsOnlyAnApprovedDeviceOfThisBase) {
  const std::string base = "https://api.quelmarin.test/";
  const StoredDevice good{fake::kDeviceId, fake::kDeviceCredential, base, false};
  auto with = [&](auto change) {
    StoredDevice device = good;
    change(device);
    return device;
  };
  const struct {
    const char* name;
    std::optional<StoredDevice> stored;
    std::string outcome;  // empty: accepted
  } cases[] = {
      {"nothing stored", std::nullopt, std::string(messages::kDeviceNotConfirmed)},
      {"good", good, ""},
      {"revoke pending", with([](auto& d) { d.revoke_pending = true; }),
       std::string(messages::kDeviceNotAuthorized)},
      {"other endpoint", with([](auto& d) { d.endpoint = "https://other.test/"; }),
       std::string(messages::kDeviceNotAuthorized)},
      {"bad id", with([](auto& d) { d.device_id = "x"; }),
       std::string(messages::kDeviceNotAuthorized)},
      {"42-character secret", with([](auto& d) { d.secret.pop_back(); }),
       std::string(messages::kDeviceNotAuthorized)},
  };
  for (const auto& c : cases) {
    test::MemoryCredentialStore store;
    if (c.stored) {
      // Each case starts from a fresh store, holding the device under the target derived from the
      // base.
      ASSERT_TRUE(store_device_credential(store, device_credential_target(base), *c.stored));
    }
    auto result = require_trusted_device(store, base);
    if (c.outcome.empty()) {
      EXPECT_EQ(result.value(), good) << c.name;
    } else {
      EXPECT_EQ(result.error(), c.outcome) << c.name;
    }
    EXPECT_EQ(store.prompting_calls(), 0) << "never asks to unlock: " << c.name;
  }

  test::MemoryCredentialStore failing;
  // A store whose loads fail gives the storage error, not the not-confirmed one.
  failing.fail_loads(true);
  EXPECT_EQ(require_trusted_device(failing, base).error(), messages::kStorageUnavailable);
}

}  // namespace
}  // namespace qm::device
