// qm-demo-backend: listens on 127.0.0.1 (port 0 picks a free one), prints
// "http://127.0.0.1:PORT/" as its first line, logs every request to standard error, serves a news
// feed and a server status (a player count that drifts a little between calls), takes telemetry
// uploads and answers everything else with 404 and {"code":"NOT_FOUND"}: the launcher's backend
// calls stay on this machine.
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Three posts of the community's feed, newest first, the last one a release note.
constexpr const char* kNews = R"([
  {"id": "9c4e2b1a-6f3d-4a8e-b7c5-1d2e3f4a5b6c", "title": "Открыт набор в гильдию строителей",
   "body": "Ищем тех, кто хочет строить мосты и вокзалы новой железной дороги.\nЗаявки принимаем в Telegram-боте до конца недели.",
   "publishedAt": "2026-12-12T17:30:00Z", "hasPhoto": true, "releaseVersion": null},
  {"id": "3a7d9e2f-1b4c-4d6e-8f0a-2b3c4d5e6f7a", "title": "Ярмарка в субботу",
   "body": "На главной площади пройдёт ярмарка: торговые ряды, конкурсы и призы для лучших лавок.",
   "publishedAt": "2026-12-10T12:00:00Z", "hasPhoto": false, "releaseVersion": null},
  {"id": "e1f2a3b4-c5d6-4e7f-8a9b-0c1d2e3f4a5b", "title": "Обновление лаунчера 0.1.23",
   "body": "Быстрее проверяем файлы игры.\nИсправлен вход после смены пароля.\nОпрос после игры можно пропустить одним нажатием.",
   "publishedAt": "2026-12-08T09:00:00Z", "hasPhoto": false, "releaseVersion": "0.1.23"}
])";

}  // namespace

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
  server.Get("/api/launcher/news", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(kNews, "application/json");
  });
  // Every batch is taken, so the launcher's outbox drains as it would against the backend.
  server.Post(R"(/api/auth/devices/[0-9a-fA-F-]+/telemetry)",
              [](const httplib::Request&, httplib::Response& response) {
                response.set_content("{}", "application/json");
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
