/*
 * Serves the host script, the bridge endpoint, an event stream and the page assets from one
 * loopback HTTP server. Each bridge POST is posted to the UI thread, where the router handles it.
 * The HTTP thread blocks on a future until the router replies or drops the message. run_server
 * starts the listening thread and waits until it runs. stop closes the event hub and the reply
 * gate before stopping the server, so open streams and held replies can end.
 */
#include "tests/e2e/host/page_server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>

#include "shell/api/host_script.h"
#include "tests/e2e/host/http_transport.h"
#include "tests/support/wait.h"

namespace qm::e2e {
namespace {

using namespace std::chrono_literals;

// Filled once by the router; an answer that never comes (a message the router drops) is told
// apart by the state's destruction.
struct Answer {
  std::promise<std::optional<std::string>> promise;
  bool set = false;
  std::mutex mutex;

  void give(std::optional<std::string> envelope) {
    std::lock_guard lock(mutex);
    // The router's reply and the destructor may both call give; only the first one counts, because
    // setting the promise twice would throw.
    if (set) return;
    set = true;
    promise.set_value(std::move(envelope));
  }
  // When the last copy of the reply callback goes away uncalled, the future receives nullopt, and
  // the caller treats the message as dropped.
  ~Answer() { give(std::nullopt); }
};

}  // namespace

bool run_server(httplib::Server& server, std::thread& thread) {
  // The flag is shared so the thread never holds a dangling reference. It lets the wait below stop
  // early when listen returns at once, instead of using the whole patience.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread = std::thread([&server, ended] {
    server.listen_after_bind();
    *ended = true;
  });
  test::wait_until([&] { return server.is_running() || *ended; }, test::kPatience, 1ms);
  // False when listen already returned, or when the server was still not running after the
  // patience bound.
  return server.is_running();
}

PageServer::PageServer(const shell::AssetServer& assets, shell::BridgeRouter& router, UiThread& ui,
                       EventHub& events, ReplyGate& gate)
    : assets_(assets),
      router_(router),
      ui_(ui),
      events_(events),
      gate_(gate),
      server_(std::make_unique<httplib::Server>()) {
  // Bridge calls wait for the core and event streams stay open: more threads than the default.
  server_->new_task_queue = [] { return new httplib::ThreadPool(32); };

  server_->Get("/__qm/host.js", [this](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    // The script embeds the router's key, which the event stream below demands.
    response.set_content(shell::host_script(router_.key(), kHttpTransport),
                         "text/javascript; charset=utf-8");
  });

  server_->Post(
      "/__qm/invoke", [this](const httplib::Request& request, httplib::Response& response) {
        std::string envelope;
        bool answered = false;
        answer_bridge(request.body, request.get_header_value("Origin"), envelope, answered);
        response.set_header("Cache-Control", "no-store");
        if (!answered) {
          // The web view answers a dropped message with nothing; the page reads that as a failure.
          response.status = 403;
          return;
        }
        // For a held command this waits here, after the core has answered, until /release lets it
        // go.
        gate_.pass(command_of(request.body));
        response.set_content(envelope, "application/json");
      });

  server_->Get(
      "/__qm/events", [this](const httplib::Request& request, httplib::Response& response) {
        // Only a page that loaded the host script knows the key; any other request gets 403.
        if (request.get_param_value("key") != router_.key()) {
          response.status = 403;
          return;
        }
        // Starting at the current size, a stream sees only events published after it joined. The
        // state is shared because the provider is copied and called once per chunk.
        auto cursor = std::make_shared<std::size_t>(events_.size());
        auto greeted = std::make_shared<bool>(false);
        response.set_header("Cache-Control", "no-store");
        response.set_chunked_content_provider(
            "text/event-stream", [this, cursor, greeted](std::size_t, httplib::DataSink& sink) {
              std::string frame;
              if (!*greeted) {
                // A comment first, so the stream counts as open at once.
                *greeted = true;
                frame = ": open\n\n";
              } else if (!events_.next(*cursor, frame, 1s)) {
                if (events_.closed()) return false;
                frame = ": idle\n\n";
              }
              return sink.write(frame.data(), frame.size());
            });
      });

  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    // Paths are prefixed with the app origin, so the asset server resolves them as it would under
    // the web view.
    shell::AssetResponse asset = assets_.serve(std::string(shell::kAppOrigin) + request.path);
    response.status = asset.status;
    for (const auto& [name, value] : asset.headers) {
      // Content-Type is skipped because set_content sets it from `content_type`; copying it here
      // would duplicate the header.
      if (name != "Content-Type") response.set_header(name, value);
    }
    response.set_content(std::string(asset.body.begin(), asset.body.end()), asset.content_type);
  });
}

Result<void> PageServer::start() {
  const int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) return fail("the page server cannot listen on 127.0.0.1");
  origin_ = "http://127.0.0.1:" + std::to_string(port);
  if (!run_server(*server_, thread_)) return fail("the page server did not run");
  return {};
}

PageServer::~PageServer() { stop(); }

void PageServer::stop() {
  // Closing the hub and the gate first lets the stream providers return false and the held replies
  // finish, so server_->stop() and the join can complete.
  events_.close();
  gate_.close();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void PageServer::answer_bridge(const std::string& message, const std::string& request_origin,
                               std::string& envelope, bool& answered) {
  // The router admits only the app's own origin; over HTTP that is this server's origin.
  const std::string page_uri =
      request_origin == origin_ ? std::string(shell::kAppOrigin) + "/" : request_origin;
  auto answer = std::make_shared<Answer>();
  std::future<std::optional<std::string>> result = answer->promise.get_future();
  // The task owns the Answer, and the reply callback keeps its own copy, so the Answer lives until
  // the router has replied or dropped the callback.
  ui_.post([this, message, page_uri, answer = std::move(answer)]() mutable {
    router_.handle(message, page_uri,
                   [answer](std::string reply) { answer->give(std::move(reply)); });
  });
  // This blocks the HTTP worker thread until the UI thread's router resolves the future.
  std::optional<std::string> reply = result.get();
  answered = reply.has_value();
  if (reply) envelope = std::move(*reply);
}

}  // namespace qm::e2e
