// qm-demo-backend: listens on 127.0.0.1 (port 0 picks a free one), prints
// "http://127.0.0.1:PORT/" as its first line, logs every request to standard error and answers
// each with 404 and {"code":"NOT_FOUND"}: the launcher's backend calls stay on this machine. The
// server status answers "ONLINE" with a player count that drifts a little between calls.
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  int port = argc > 1 ? std::atoi(argv[1]) : 0;
  httplib::Server server;
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    std::fprintf(stderr, "demo backend: %s %s -> %d\n", request.method.c_str(),
                 request.path.c_str(), response.status);
  });
  auto not_found = [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("{\"code\":\"NOT_FOUND\"}", "application/json");
  };
  server.Get(
      "/api/launcher/server-status", [](const httplib::Request&, httplib::Response& response) {
        static std::atomic<unsigned> calls{0};
        const unsigned online = 17 + (calls++ % 7);
        response.set_content("{\"state\":\"ONLINE\",\"playersOnline\":" + std::to_string(online) +
                                 ",\"playersMax\":100}",
                             "application/json");
      });
  server.Get(".*", not_found);
  server.Post(".*", not_found);
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port < 0) {
    std::fprintf(stderr, "demo backend: cannot listen on 127.0.0.1\n");
    return 1;
  }
  std::printf("http://127.0.0.1:%d/\n", port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
