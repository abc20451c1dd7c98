#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

namespace qm::account {

// What the account and device commands hand the page: the backend's status and its body as
// JSON (null when it was empty or no JSON), or a body the device flow built itself.
struct BackendReply {
  std::uint16_t status = 0;
  nlohmann::json body;
  bool operator==(const BackendReply&) const = default;
};

// {"status": ..., "body": ...}, in that order.
nlohmann::ordered_json serialize_backend_reply(const BackendReply& reply);

}  // namespace qm::account
