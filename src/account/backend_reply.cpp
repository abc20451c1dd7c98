/*
 * Builds the page's reply object; ordered_json keeps insertion order, so status is written first.
 */
#include "account/backend_reply.h"

namespace qm::account {

nlohmann::ordered_json serialize_backend_reply(const BackendReply& reply) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["status"] = reply.status;
  out["body"] = nlohmann::ordered_json(reply.body);
  return out;
}

}  // namespace qm::account
