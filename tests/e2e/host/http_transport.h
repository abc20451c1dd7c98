#pragma once

#include <string_view>

namespace qm::e2e {

// The host script's transport for a page served over loopback HTTP: each message is one
// same-origin POST whose answer is the reply envelope, and events come as Server-Sent Events.
// The events stream opens before the first subscription is sent, so no event of a subscription
// can arrive before the page listens.
inline constexpr std::string_view kHttpTransport =
    R"JS(  if (typeof fetch !== "function" || typeof EventSource !== "function") return;
  function post(message) {
    return fetch("/__qm/invoke", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(message),
      cache: "no-store"
    }).then(function (response) { return response.text(); });
  }
  var opened = null;
  function ready() {
    if (!opened) {
      opened = new Promise(function (resolve) {
        var source = new EventSource("/__qm/events?key=" + encodeURIComponent(KEY));
        source.onopen = function () { resolve(); };
        source.onmessage = function (message) {
          var data;
          try { data = JSON.parse(message.data); } catch (e) { return; }
          emit(data.event, data.payload);
        };
      });
    }
    return opened;
  })JS";

}  // namespace qm::e2e
