#include "tests/support/test_config.h"

#include "tests/support/wait.h"

namespace qm::test {

Config make_config(std::string backend_base) {
  Config config;
  config.version = "0.1.23";
  config.build_id = "test";
  config.product_name = "QUELMARIN Launcher";
  config.app_id = "test.quelmarin.launcher";
  config.backend_base = std::move(backend_base);
  // Loopback port 443, where no test server can listen without privileges: a fallback nobody set
  // up is refused instead of reaching anything real. Fallback tests point it at their server.
  config.fallback_address = "127.0.0.1:443";
  config.discord_url = "https://discord.test/invite";
  config.telegram_url = "https://t.test/quelmarin";
  config.telegram_short_host = "t.test";
  config.skin_texture_host = "textures.test";
  config.discord_client_id = "000000000000000000";
  config.launcher_update_path = "/launcher/latest/linux-x86_64/update.json";
  config.launcher_installer_name = "QUELMARIN-Launcher-linux-x86_64-setup.run";
  // A notice outlasts any test that looks at it, and a game session request to a service that
  // answers never runs out; a test of either limit sets its own.
  config.notice_lifetime = kPatience;
  config.game_session_timeout = kPatience;
  return config;
}

Config make_config(const HttpTestServer& server, const TestCa* ca) {
  if (!server.is_tls()) return make_config(server.base_url());
  Config config = make_config("https://backend.test/");
  config.connect_to.push_back(server.route_for("backend.test"));
  if (ca != nullptr) config.ca_file = ca->ca_file().string();
  return config;
}

}  // namespace qm::test
