/*
 * Reads a test launcher's JSON file into a TestSetup. Each Config string is taken when its key
 * holds a string, else a fixed test value; ports and durations are taken only when they read as
 * unsigned integers, else the Config's own defaults stay. Values of the wrong type are passed over
 * rather than refused, so only unparseable text or a top level that is not an object gives false.
 * The test's own knobs are read last.
 */
#include "main/test_setup.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "common/json.h"
#include "common/json_value.h"

namespace qm::entry {
namespace {

// Binary mode keeps the bytes as they are; a file that cannot be opened yields an empty string.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

bool load_test_setup(const std::string& path, TestSetup& setup) {
  // A test may repeat a key after the common ones to override it, so the last value counts.
  Result<nlohmann::json> parsed =
      parse_json(read_text(path), {.duplicates = DuplicateKeys::last_wins});
  if (!parsed || !parsed->is_object()) return false;
  const nlohmann::json& j = *parsed;
  Config& c = setup.config;
  // A key that holds something other than a string also gets the fallback: "version": 3 gives
  // "0.1.23".
  auto text = [&](const char* key, const std::string& fallback = "") {
    return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : fallback;
  };
  c.version = text("version", "0.1.23");
  c.build_id = text("build_id", "test");
  c.product_name = text("product_name", "QUELMARIN Launcher");
  c.app_id = text("app_id", "ru.quelmarin.launcher.test");
  // No default: backend_base and ca_file are empty unless the file sets them.
  c.backend_base = text("backend_base");
  c.fallback_address = text("fallback_address", "127.0.0.1:443");
  c.release_public_key = text("release_public_key", std::string(64, '0'));
  c.discord_url = text("discord_url", "https://discord.test/invite");
  c.telegram_url = text("telegram_url", "https://telegram.test/bot");
  c.telegram_short_host = text("telegram_short_host", "t.test");
  c.skin_texture_host = text("skin_texture_host", "skins.test");
  c.discord_client_id = text("discord_client_id", "1");
  c.launcher_update_path =
      text("launcher_update_path", "/launcher/latest/linux-x86_64/update.json");
  c.launcher_installer_name =
      text("launcher_installer_name", "QUELMARIN-Launcher-linux-x86_64-setup.run");
  c.ca_file = text("ca_file");
  if (j.contains("game_tls_port")) {
    // A negative, fractional or non-number port leaves the Config's default port.
    if (auto port = read_integer<unsigned>(j["game_tls_port"])) c.game_tls_port = *port;
  }
  if (j.contains("connect_to") && j["connect_to"].is_array()) {
    for (const auto& route : j["connect_to"]) {
      // Entries that are not strings are skipped, and the rest keep their order.
      if (route.is_string()) c.connect_to.push_back(route.get<std::string>());
    }
  }
  auto milliseconds = [&](const char* key, std::chrono::milliseconds& out) {
    if (!j.contains(key)) return;
    if (auto count = read_integer<unsigned>(j[key])) out = std::chrono::milliseconds(*count);
  };
  milliseconds("notice_lifetime_ms", c.notice_lifetime);
  milliseconds("game_session_timeout_ms", c.game_session_timeout);
  milliseconds("update_parent_wait_ms", c.update_parent_wait);
  milliseconds("update_installer_wait_ms", c.update_installer_wait);
  milliseconds("update_confirm_wait_ms", c.update_confirm_wait);
  // "test_script" names a file whose contents become the script; a value that is not a string
  // reads the empty path and so gives an empty script.
  if (j.contains("test_script")) setup.script = read_text(text("test_script"));
  setup.report = text("test_report");
  // Only the exact string "fixture" selects the test page.
  setup.fixture_page = text("page") == "fixture";
  setup.without_icon = j.contains("icon") && j["icon"] == false;
  setup.self_update_headless =
      j.contains("self_update_headless") && j["self_update_headless"] == true;
  // Reaching here always succeeds, whatever the individual keys held.
  return true;
}

}  // namespace qm::entry
