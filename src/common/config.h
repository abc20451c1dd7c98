#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qm {

// Every value the product fixes, and the knobs tests turn. The shipped values come from
// config/shipped.cmake through src/main; tests build their own with a loopback backend and a key
// pair made at run time. There are deliberately no defaults for the backend, the key or the links,
// so a test can never reach the real backend by accident.
struct Config {
  std::string version;       // "0.1.23"
  std::string build_id;      // build label
  std::string product_name;  // "QUELMARIN Launcher"
  std::string app_id;        // reverse-domain identifier

  std::string backend_base;        // https base URL (http only for a loopback host)
  std::string fallback_address;    // "a.b.c.d:443"
  std::string release_public_key;  // 64 lower-case hex digits
  std::string release_channel = "alpha";
  std::string release_platform = "linux-x86_64";
  unsigned game_tls_port = 25565;

  std::string discord_url;
  std::string telegram_url;
  std::string telegram_short_host;
  std::string skin_texture_host;
  std::string discord_client_id;

  // The launcher's own update: the signed document's path on the backend and the installer's file
  // name in its canonical address (per platform: a backend that also serves another platform's
  // installer must not hand it to this build).
  std::string launcher_update_path;     // "/launcher/latest/linux-x86_64/update.json"
  std::string launcher_installer_name;  // "QUELMARIN-Launcher-linux-x86_64-setup.run"

  // Test knobs; empty in the shipped program.
  std::string ca_file;                  // trust this CA bundle instead of the system's
  std::vector<std::string> connect_to;  // extra "host:port:addr:port" routes for every client
  std::chrono::milliseconds notice_lifetime{12000};
  // The whole of one game-session request (capability or ticket); its connect step gets at most
  // 2 s of it.
  std::chrono::milliseconds game_session_timeout{8000};
  // The update helper's waits: for the old launcher to end, for the installer, and for the new
  // launcher to confirm that it started.
  std::chrono::milliseconds update_parent_wait{60000};
  std::chrono::milliseconds update_installer_wait{600000};
  std::chrono::milliseconds update_confirm_wait{90000};
};

}  // namespace qm
