/*
 * Admits and routes the page's bridge messages. handle parses each message and drops any without
 * the process key without replying. It then checks the origin and sends "cmd" messages to the
 * delegate and "host" messages to handle_host, which keeps event subscriptions and runs a fixed
 * set of window operations. Replies are JSON envelopes; the subscription set is guarded by
 * listeners_mutex_ because has_listener may be called from another thread.
 */
#include "shell/api/bridge_router.h"

#include <array>
#include <nlohmann/json.hpp>

#include "common/encoding.h"
#include "common/json.h"
#include "common/sodium.h"
#include "shell/api/asset_server.h"
#include "shell/api/messages.h"

namespace qm::shell {
namespace {

using Json = nlohmann::json;

// Both texts share the command prefix; only the suffix tells a missing command from a refused one.
std::string not_found(const std::string& name) {
  return std::string(messages::kCommandNotFoundPrefix) + name +
         std::string(messages::kCommandNotFoundSuffix);
}

std::string not_allowed(const std::string& name) {
  return std::string(messages::kCommandNotFoundPrefix) + name +
         std::string(messages::kNotAllowedSuffix);
}

// Turns a window operation's result into a reply: null on success, the error text otherwise.
void answer(BridgeRouter::Reply& reply, const Result<void>& result) {
  if (result) {
    reply(ok_envelope("null"));
    return;
  }
  reply(error_envelope(result.error()));
}

}  // namespace

bool is_local_origin(std::string_view page_uri) {
  if (!page_uri.starts_with(kAppOrigin)) return false;
  std::string_view rest = page_uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/';
}

std::string make_bridge_key() {
  // 32 random bytes give a 64-character hex key.
  std::array<std::uint8_t, 32> bytes{};
  random_bytes(bytes);
  return hex_encode(bytes);
}

BridgeRouter::BridgeRouter(std::string key, AppDelegate& delegate,
                           std::function<WindowController*()> main_window,
                           std::vector<std::string> core_events)
    : key_(std::move(key)),
      delegate_(delegate),
      main_window_(std::move(main_window)),
      known_events_(core_events.begin(), core_events.end()) {
  // The window-resized event can always be listened to, whatever the core lists.
  known_events_.emplace(kWindowResizedEvent);
}

void BridgeRouter::handle(std::string_view message, std::string_view page_uri, Reply reply) {
  // The page is outside input: the one strict reader (depth bound, repeated keys refused). The
  // reader's reason is not passed on: it may quote what the player typed.
  Result<Json> read = parse_json(message);
  if (!read) {
    reply(error_envelope(messages::kUnreadableMessage));
    return;
  }
  // Valid JSON that is not an object is dropped without a reply, unlike unreadable text, which is
  // answered.
  if (!read->is_object()) return;
  const Json& parsed = *read;
  auto key = parsed.find("key");
  // The key is checked before kind and name, so only messages carrying it can get an error reply.
  if (key == parsed.end() || !key->is_string() || key->get_ref<const std::string&>() != key_)
    return;

  auto kind_it = parsed.find("kind");
  auto name_it = parsed.find("name");
  // The key makes it the page's own message, and the page waits for its answer.
  if (kind_it == parsed.end() || !kind_it->is_string() || name_it == parsed.end() ||
      !name_it->is_string()) {
    reply(error_envelope(messages::kUnreadableMessage));
    return;
  }
  const std::string& kind = kind_it->get_ref<const std::string&>();
  const std::string& name = name_it->get_ref<const std::string&>();
  auto args_it = parsed.find("args");
  // Missing or null args become "{}"; other args are re-serialised compactly, with invalid UTF-8
  // replaced instead of throwing.
  std::string args_json = args_it == parsed.end() || args_it->is_null()
                              ? "{}"
                              : args_it->dump(-1, ' ', false, Json::error_handler_t::replace);

  // The origin is checked after the key, so a keyed message from another origin is refused by
  // command name.
  if (!is_local_origin(page_uri)) {
    reply(error_envelope(not_allowed(name)));
    return;
  }
  if (kind == "cmd") {
    // The reply moves into the responder; if the delegate does not take the call, the same
    // responder sends the not-found refusal.
    Call call{name, std::move(args_json), Responder(reply)};
    if (!delegate_.dispatch(call)) call.responder.fail(not_found(name));
    return;
  }
  if (kind == "host") {
    handle_host(name, args_json, reply);
    return;
  }
  reply(error_envelope(not_found(name)));
}

void BridgeRouter::handle_host(const std::string& name, const std::string& args_json,
                               Reply& reply) {
  if (name == "event.listen" || name == "event.unlisten") {
    // A parse failure gives a null value, which the object check below refuses.
    Json args = parse_json(args_json).value_or(Json());
    auto event = args.is_object() ? args.find("event") : args.end();
    if (!args.is_object() || event == args.end() || !event->is_string()) {
      reply(error_envelope(std::string(messages::kEventArgsHead) + name +
                           std::string(messages::kEventArgsTail)));
      return;
    }
    // Only events that are ever pushed: every other name would only grow the set.
    if (name == "event.listen" && !known_events_.contains(event->get_ref<const std::string&>())) {
      reply(error_envelope(std::string(messages::kEventArgsHead) + name +
                           std::string(messages::kNoSuchEventTail)));
      return;
    }
    std::lock_guard lock(listeners_mutex_);
    if (name == "event.listen") {
      // Listening twice or unlistening a name never listened to both succeed without change;
      // unlisten does not consult the known events.
      listeners_.insert(event->get<std::string>());
    } else {
      listeners_.erase(event->get<std::string>());
    }
    reply(ok_envelope("null"));
    return;
  }

  // The page's grant: exactly these window operations, on the window `main` only.
  using Operation = Result<void> (WindowController::*)();
  static const std::pair<std::string_view, Operation> kGranted[] = {
      {"window.minimize", &WindowController::minimize},
      {"window.toggleMaximize", &WindowController::toggle_maximize},
      {"window.hide", &WindowController::hide},
      {"window.close", &WindowController::close},
      {"window.startDragging", &WindowController::start_dragging},
  };
  // window.isMaximized is granted without an operation; a null operation later marks it as the
  // query answered with true or false.
  bool granted = name == "window.isMaximized";
  Operation operation = nullptr;
  for (const auto& [granted_name, op] : kGranted) {
    if (granted_name == name) {
      granted = true;
      operation = op;
    }
  }
  if (!granted) {
    reply(error_envelope(not_allowed(name)));
    return;
  }
  // The window is looked up on each call; a null window gives an internal error.
  WindowController* window = main_window_();
  if (!window) {
    reply(error_envelope(messages::kInternalError));
    return;
  }
  if (!operation) {
    reply(ok_envelope(window->is_maximized() ? "true" : "false"));
    return;
  }
  // Calls the granted member function on the main window and forwards its result.
  answer(reply, (window->*operation)());
}

bool BridgeRouter::has_listener(std::string_view event) const {
  std::lock_guard lock(listeners_mutex_);
  // The transparent comparator lets the string_view be looked up without building a string.
  return listeners_.find(event) != listeners_.end();
}

void BridgeRouter::reset_listeners() {
  std::lock_guard lock(listeners_mutex_);
  listeners_.clear();
}

}  // namespace qm::shell
