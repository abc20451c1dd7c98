#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qm::shell {

// The reply envelope the page's host script reads: {"ok":true,"value":<json>} or
// {"ok":false,"error":"<text>"}. The page therefore always receives a plain string on failure.
std::string ok_envelope(const std::string& value_json);
std::string error_envelope(std::string_view text);

// A one-shot answer to one bridge call. Move-only; the first answer wins and later ones are
// ignored. A responder dropped without an answer answers with the internal-error text, so every
// call is answered exactly once even when its body throws or forgets.
class Responder {
 public:
  // `deliver` receives the envelope text; it may be called on any thread, the shell posts it to
  // its UI thread.
  explicit Responder(std::function<void(std::string)> deliver);
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&&) noexcept = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  // `value_json` is the reply value as JSON text ("null" for a body without a result).
  void ok(const std::string& value_json);
  void fail(std::string_view text);
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace qm::shell
