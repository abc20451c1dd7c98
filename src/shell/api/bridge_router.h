#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/api/shell.h"

namespace qm::shell {

// The event the page's onResize listens to.
inline constexpr std::string_view kWindowResizedEvent = "host:window-resized";

// Admits and routes every message the page sends through the bridge: checks the per-process key
// and the page's origin, hands commands to the core and window operations to the window, keeps the
// page's event subscriptions. UI thread only, except `has_listener`.
class BridgeRouter {
 public:
  using Reply = std::function<void(std::string envelope)>;

  // `core_events` are the events the core pushes; the page may listen to those and to the
  // shell's own window events, and to nothing else.
  BridgeRouter(std::string key, AppDelegate& delegate,
               std::function<WindowController*()> main_window,
               std::vector<std::string> core_events);

  // `message` is the JSON text the page posted; `page_uri` the URI the web view shows. A message
  // without the right key is dropped: `reply` is never called. Every other message is answered
  // exactly once; one that cannot be read at all (not JSON, invalid text such as a lone
  // surrogate) or that carries the key without a string `kind` and `name` gets a refusal, since
  // the page is waiting for it.
  void handle(std::string_view message, std::string_view page_uri, Reply reply);

  bool has_listener(std::string_view event) const;
  // A new document starts without subscriptions.
  void reset_listeners();

  const std::string& key() const { return key_; }

 private:
  void handle_host(const std::string& name, const std::string& args_json, Reply& reply);

  std::string key_;
  AppDelegate& delegate_;
  std::function<WindowController*()> main_window_;
  std::set<std::string, std::less<>> known_events_;
  mutable std::mutex listeners_mutex_;
  std::set<std::string, std::less<>> listeners_;
};

// True for a page of the application's own origin.
bool is_local_origin(std::string_view page_uri);

// A fresh per-process bridge key: 32 random bytes as hex.
std::string make_bridge_key();

}  // namespace qm::shell
