#include <atomic>

#include "tests/support/fake_backend.h"
#include "tools/demo_backend/demo.h"

namespace qm::demo {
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

void serve_community(Backend& backend) {
  namespace fake = test::fake_backend;
  backend.server.route("GET", fake::kNewsPath,
                       [](const test::RecordedRequest&) { return test::json_reply(200, kNews); });
  // The player count drifts a little between calls, as a live server's would.
  backend.server.route("GET", fake::kServerStatusPath, [](const test::RecordedRequest&) {
    static std::atomic<unsigned> calls{0};
    return fake::server_status("ONLINE", 17 + (calls++ % 7), 100);
  });
}

}  // namespace qm::demo
