#pragma once

#include <string>
#include <string_view>

namespace qm::shell {

// The web view's transport: the script message handler `qm`, with reply; events arrive through
// scripts the shell evaluates, so they need no set-up.
inline constexpr std::string_view kWebKitTransport =
    R"JS(  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.qm;
  if (!channel) return;
  // Sent as JSON text: the shell reads a string in one step, where an object would first be
  // rebuilt in the shell's own script engine and then written out as JSON there. Arguments JSON
  // cannot write (a cycle, a BigInt) reject like any other failure.
  function post(message) {
    try {
      return channel.postMessage(JSON.stringify(message));
    } catch (error) {
      return Promise.reject(error);
    }
  }
  function ready() { return Promise.resolve(); })JS";

// The page-side half of the bridge, injected at document start into the top frame of the app's
// origin only. It defines the frozen `window.__QM_HOST__` and `window.__QM_IN_HOST__ = true`,
// carries the per-process key, and starts window moves from drag regions. `transport` is the
// script text that carries messages to the core (see kWebKitTransport); the page sees the same
// object whatever carries its messages.
std::string host_script(std::string_view bridge_key, std::string_view transport = kWebKitTransport);

// The script that delivers one event to the page. Both texts reach the page as JavaScript string
// literals written by the JSON writer (ASCII only), never spliced in raw.
std::string emit_script(std::string_view event, std::string_view payload_json);

}  // namespace qm::shell
