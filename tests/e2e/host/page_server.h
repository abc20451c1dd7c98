#pragma once

#include <memory>
#include <string>
#include <thread>

#include "common/result.h"
#include "shell/api/asset_server.h"
#include "shell/api/bridge_router.h"
#include "tests/e2e/host/event_hub.h"
#include "tests/e2e/host/headless_shell.h"
#include "tests/e2e/host/reply_gate.h"

namespace httplib {
class Server;
}

namespace qm::e2e {

// Serves `server`, bound already, from `thread` and waits until it runs: its stop ends only a
// server that already runs, so one asked to stop before it ran would run for good, and a join of
// `thread` would wait for good. False once the server has ended without running, or when it still
// does not run after the patience bound.
bool run_server(httplib::Server& server, std::thread& thread);

// The page over loopback HTTP, as the web view's app scheme serves it: the embedded store with its
// headers and policy at every other path, and the bridge beside it:
//   GET  /__qm/host.js         the host script with the HTTP transport (for the browser's
//                              document-start injection; the page itself never loads it)
//   POST /__qm/invoke          one bridge message; the answer is its reply envelope, once `gate`
//                              lets replies to its command pass
//   GET  /__qm/events?key=...  the pushed events, as Server-Sent Events
// A message counts as the app's own page only when its Origin is this server's.
class PageServer {
 public:
  PageServer(const shell::AssetServer& assets, shell::BridgeRouter& router, UiThread& ui,
             EventHub& events, ReplyGate& gate);
  ~PageServer();

  // Listens on a free loopback port and serves from a thread of its own; fails, saying why, when
  // the server cannot listen or never runs.
  Result<void> start();
  // "http://127.0.0.1:<port>", once started.
  const std::string& origin() const { return origin_; }
  void stop();

 private:
  void answer_bridge(const std::string& message, const std::string& request_origin,
                     std::string& envelope, bool& answered);

  const shell::AssetServer& assets_;
  shell::BridgeRouter& router_;
  UiThread& ui_;
  EventHub& events_;
  ReplyGate& gate_;
  std::unique_ptr<httplib::Server> server_;
  std::string origin_;
  std::thread thread_;
};

}  // namespace qm::e2e
