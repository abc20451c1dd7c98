// The bridge's messages from the page, routed to the real command table's argument checks and to
// a window: a message that cannot be read is refused, one without the key is dropped unanswered,
// an admitted call is answered exactly once with a well-formed envelope, and a page of another
// origin is never let through.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/arguments.h"
#include "app/commands.h"
#include "common/json.h"
#include "shell/api/bridge_router.h"
#include "shell/api/shell.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr std::string_view kKey = "00112233445566778899aabbccddeeff";

class Window final : public qm::shell::WindowController {
 public:
  qm::Result<void> show() override { return {}; }
  qm::Result<void> hide() override { return {}; }
  bool is_minimized() override { return false; }
  qm::Result<void> unminimize() override { return {}; }
  qm::Result<void> set_focus() override { return {}; }
  qm::Result<bool> is_focused() override { return true; }
  qm::Result<void> minimize() override { return {}; }
  qm::Result<void> toggle_maximize() override { return {}; }
  bool is_maximized() override { return false; }
  qm::Result<void> close() override { return qm::fail("closing refused"); }
  qm::Result<void> start_dragging() override { return {}; }
};

// Answers a command with the outcome of its argument checks; no body runs.
class Delegate final : public qm::shell::AppDelegate {
 public:
  bool dispatch(qm::shell::Call& call) override {
    ++dispatched;
    const qm::app::Command* command = qm::app::find_command(call.name);
    if (command == nullptr) return false;
    const auto args = qm::app::read_arguments(command->name, command->args, call.args_json);
    if (args) {
      call.responder.ok("null");
    } else {
      call.responder.fail(args.error());
    }
    return true;
  }
  qm::shell::CloseDecision on_close_requested(std::string_view) override {
    return qm::shell::CloseDecision::kAllow;
  }
  void on_destroyed(std::string_view) override {}
  void on_tray_menu(std::string_view) override {}
  void on_tray_icon(qm::shell::TrayIconEvent) override {}
  void on_second_instance(std::vector<std::string>, std::string) override {}
  qm::Result<void> setup(std::shared_ptr<qm::shell::ShellHandle>) override { return {}; }

  int dispatched = 0;
};

// The replies of one message.
std::vector<std::string> route(std::string_view message, std::string_view page_uri,
                               Delegate& delegate) {
  Window window;
  std::vector<std::string> replies;
  {
    qm::shell::BridgeRouter router(std::string(kKey), delegate, [&window] { return &window; },
                                   {"game-job"});
    router.handle(message, page_uri,
                  [&replies](std::string envelope) { replies.push_back(std::move(envelope)); });
  }
  for (const std::string& reply : replies) {
    const auto envelope = qm::parse_json(reply);
    QM_FUZZ_CHECK(envelope.has_value() && envelope->is_object());
    const auto ok = envelope->find("ok");
    QM_FUZZ_CHECK(ok != envelope->end() && ok->is_boolean());
    QM_FUZZ_CHECK(envelope->contains(ok->get<bool>() ? "value" : "error"));
  }
  return replies;
}

enum class Kind {
  kUnreadable,  // refused by the strict reader: answered with a refusal
  kDropped,     // not an object, or without the key: never answered
  kAdmitted,    // the key, but no string kind and name: answered with a refusal
  kCall,        // the key and a kind and name: answered exactly once
};

Kind kind_of(std::string_view message) {
  const auto value = qm::parse_json(message);
  if (!value) return Kind::kUnreadable;
  if (!value->is_object()) return Kind::kDropped;
  const auto key = value->find("key");
  if (key == value->end() || !key->is_string() || key->get<std::string>() != kKey) {
    return Kind::kDropped;
  }
  const auto kind = value->find("kind");
  const auto name = value->find("name");
  if (kind == value->end() || !kind->is_string() || name == value->end() || !name->is_string()) {
    return Kind::kAdmitted;
  }
  return Kind::kCall;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message = qm::fuzz::as_text(data, size);
  const Kind kind = kind_of(message);
  const std::size_t answers = kind == Kind::kDropped ? 0 : 1;

  Delegate local;
  const auto replies = route(message, "quelmarin://localhost/index.html", local);
  QM_FUZZ_CHECK(replies.size() == answers);
  if (kind != Kind::kCall) QM_FUZZ_CHECK(local.dispatched == 0);

  Delegate foreign;
  const auto foreign_replies = route(message, "https://quelmarin.localhost.example/", foreign);
  QM_FUZZ_CHECK(foreign.dispatched == 0);
  QM_FUZZ_CHECK(foreign_replies.size() == answers);
  if (kind == Kind::kCall) {
    QM_FUZZ_CHECK(foreign_replies.front().find("not allowed by ACL") != std::string::npos);
  }
  return 0;
}
