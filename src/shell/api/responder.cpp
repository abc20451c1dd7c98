/*
 * Builds the reply envelopes and the shared one-shot state behind each Responder; whichever of ok,
 * fail or the destructor sends first delivers its envelope.
 */
#include "shell/api/responder.h"

#include <atomic>
#include <nlohmann/json.hpp>

#include "common/json_write.h"
#include "shell/api/messages.h"

namespace qm::shell {

std::string ok_envelope(const std::string& value_json) {
  // value_json is spliced in unchecked, so it must already be valid JSON.
  return "{\"ok\":true,\"value\":" + value_json + "}";
}

std::string error_envelope(std::string_view text) {
  return "{\"ok\":false,\"error\":" + dump_compact(nlohmann::json(std::string(text))) + "}";
}

struct Responder::State {
  std::atomic<bool> answered{false};
  std::function<void(std::string)> deliver;

  void send(std::string envelope) {
    // The atomic exchange lets exactly one sender through, even across threads.
    if (answered.exchange(true)) return;
    deliver(std::move(envelope));
  }
};

Responder::Responder(std::function<void(std::string)> deliver) : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
}

Responder::~Responder() {
  // A moved-from responder has no state and sends nothing.
  if (state_ && !state_->answered.load()) state_->send(error_envelope(messages::kInternalError));
}

void Responder::ok(const std::string& value_json) { state_->send(ok_envelope(value_json)); }

void Responder::fail(std::string_view text) { state_->send(error_envelope(text)); }

bool Responder::answered() const { return state_->answered.load(); }

}  // namespace qm::shell
