/*
 * Builds the page-side bridge script from one template, and the JavaScript that delivers core
 * events into it. host_script copies kHostScript and splices the bridge key and the transport code
 * in at their markers. The result defines window.__QM_HOST__, whose invoke and window calls go
 * through send to post and come back as reply envelopes. emit_script builds a short statement the
 * shell evaluates later; it calls the __emit function the template installs, so it does nothing
 * before host_script's output has run.
 */
#include "shell/api/host_script.h"

#include <nlohmann/json.hpp>

#include "common/json_write.h"

namespace qm::shell {
namespace {

// Each marker occurs exactly once in kHostScript, and the key marker comes before the transport
// marker.
constexpr std::string_view kKeyMarker = "@BRIDGE_KEY@";
constexpr std::string_view kTransportMarker = "@TRANSPORT@";

// In listen, only the first listener of an event subscribes with the core, after ready(). The last
// unlisten of a still-current set sends event.unlisten, and a failed subscription removes its
// entry again. emit copies the set before calling handlers, so a handler that unlistens does not
// disturb the loop, and a payload that is not JSON is dropped.
constexpr std::string_view kHostScript = R"JS((function () {
  "use strict";
  if (window.top !== window || window.__QM_HOST__) return;
  var KEY = "@BRIDGE_KEY@";
  // The transport defines post(message) -> Promise<reply text> and ready() -> Promise, which
  // settles once pushed events can arrive; it returns early when it cannot carry messages.
@TRANSPORT@

  function asText(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  // Every failure reaches the page as a plain string: the core's text as it stands.
  function send(kind, name, args) {
    var message = { key: KEY, kind: kind, name: String(name), args: args == null ? {} : args };
    return post(message).then(function (raw) {
      var reply;
      try { reply = JSON.parse(raw); } catch (e) { throw "Внутренняя ошибка"; }
      if (reply && reply.ok === true) return reply.value;
      throw reply && typeof reply.error === "string" ? reply.error : "Внутренняя ошибка";
    }, function (error) { throw asText(error); });
  }

  var listeners = new Map();

  function listen(event, handler) {
    event = String(event);
    var entry = { handler: handler };
    var set = listeners.get(event);
    var first = !set;
    if (first) { set = new Set(); listeners.set(event, set); }
    set.add(entry);
    var subscribed = first
      ? ready().then(function () { return send("host", "event.listen", { event: event }); })
      : Promise.resolve();
    return subscribed.then(function () {
      return function unlisten() {
        if (!set.delete(entry)) return Promise.resolve();
        if (set.size > 0 || listeners.get(event) !== set) return Promise.resolve();
        listeners.delete(event);
        return send("host", "event.unlisten", { event: event }).then(function () {});
      };
    }, function (error) {
      set.delete(entry);
      if (set.size === 0 && listeners.get(event) === set) listeners.delete(event);
      throw error;
    });
  }

  function emit(event, payloadJson) {
    var set = listeners.get(String(event));
    if (!set) return;
    var payload;
    try { payload = JSON.parse(payloadJson); } catch (e) { return; }
    Array.from(set).forEach(function (entry) {
      try { entry.handler(payload); } catch (e) { console.error(e); }
    });
  }

  function op(name) {
    return function () { return send("host", name, {}).then(function () {}); };
  }

  var windowApi = Object.freeze({
    minimize: op("window.minimize"),
    toggleMaximize: op("window.toggleMaximize"),
    hide: op("window.hide"),
    close: op("window.close"),
    startDragging: op("window.startDragging"),
    isMaximized: function () {
      return send("host", "window.isMaximized", {}).then(function (value) { return value === true; });
    },
    onResize: function (handler) { return listen("host:window-resized", handler); }
  });

  var host = Object.freeze({
    invoke: function (name, args) { return send("cmd", name, args); },
    listen: listen,
    window: windowApi,
    __emit: emit
  });

  Object.defineProperty(window, "__QM_HOST__", { value: host, writable: false, configurable: false });
  Object.defineProperty(window, "__QM_IN_HOST__", { value: true, writable: false, configurable: false });

  // Drag regions: a press of the left button on the region itself (not on a control inside it)
  // moves the window; a double press toggles maximise.
  var CONTROLS = "button, a, input, select, textarea, label, summary, [tabindex], [role], [contenteditable]";
  document.addEventListener("mousedown", function (event) {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    var region = event.target.closest("[data-qm-drag-region]");
    if (!region) return;
    var control = event.target.closest(CONTROLS);
    if (control && region.contains(control) && control !== region) return;
    event.preventDefault();
    if (event.detail >= 2) {
      windowApi.toggleMaximize().catch(function () {});
    } else {
      windowApi.startDragging().catch(function () {});
    }
  }, true);
})();
)JS";

// Turns text into a quoted JavaScript string literal by writing it as a JSON string with the
// script-safe writer.
std::string js_string(std::string_view text) {
  return dump_for_script(nlohmann::json(std::string(text)));
}

}  // namespace

std::string host_script(std::string_view bridge_key, std::string_view transport) {
  std::string script(kHostScript);
  // The key goes between quotes unescaped, while the transport is raw code placed inside the
  // function, so a return in it ends the whole script before __QM_HOST__ exists.
  std::size_t at = script.find(kKeyMarker);
  script.replace(at, kKeyMarker.size(), bridge_key);
  at = script.find(kTransportMarker);
  script.replace(at, kTransportMarker.size(), transport);
  return script;
}

// The payload travels as a string literal and the page parses it again. For example, event "x"
// with payload {} gives window.__QM_HOST__&&window.__QM_HOST__.__emit("x","{}"); and the leading
// test makes it a no-op on a page without the bridge.
std::string emit_script(std::string_view event, std::string_view payload_json) {
  return "window.__QM_HOST__&&window.__QM_HOST__.__emit(" + js_string(event) + "," +
         js_string(payload_json) + ");";
}

}  // namespace qm::shell
