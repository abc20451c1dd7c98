#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/http_reply.h"

// Canned values and replies of the backend's account, device and profile endpoints, for the
// scriptable test server.
namespace qm::test::fake_backend {

inline const std::string kDeviceId = "6f1d2c3b-4a59-4e8f-9a0b-1c2d3e4f5a6b";
inline const std::string kUserId = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline const std::string kDeviceCredential = "dC_" + std::string(40, 'c');  // 43 URL-safe bytes
inline const std::string kPollingToken = "pT-" + std::string(40, 'p');
inline const std::string kDeepLink = "https://t.test/quelmarin_bot?start=d_" + std::string(43, 'k');
inline const std::string kExpiresAt = "2026-12-13T14:00:00Z";

inline const std::string kDevicesPath = "/api/auth/devices";
inline const std::string kDevicePath = kDevicesPath + "/" + kDeviceId;
inline const std::string kAuthenticatePath = kDevicePath + "/authenticate";
inline const std::string kRevokePath = kDevicePath + "/revoke";
inline const std::string kProfilePath = kDevicePath + "/profile";
inline const std::string kServerStatusPath = "/api/launcher/server-status";
inline const std::string kTelemetryPath = kDevicePath + "/telemetry";
inline const std::string kNewsPath = "/api/launcher/news";

// 201 to a device registration, with every field the launcher reads.
Reply registered_device();
// 200 to an authentication: the account `user_id` signed in as `username`.
Reply authenticated(const std::string& username = "steve_01", const std::string& user_id = kUserId);
// 200 with {"state": state} to an approval poll.
Reply approval_state(const std::string& state);
// 200 to the server status: {"state": state} with the counts when given.
Reply server_status(const std::string& state, std::optional<std::uint32_t> online = std::nullopt,
                    std::optional<std::uint32_t> max = std::nullopt);

// 200 to a telemetry upload: the status that settles a batch.
Reply telemetry_accepted();
// The events of one telemetry upload's body ({"events": [...]}), in the order sent.
std::vector<nlohmann::json> uploaded_events(const RecordedRequest& request);

// A feed of two posts as the backend sends it: a release note and an ordinary post.
std::string news_feed();

}  // namespace qm::test::fake_backend
