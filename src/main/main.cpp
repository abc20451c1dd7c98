// The shipped launcher. Its fixed values come from config/shipped.cmake through the generated
// header; no file or environment variable can change its backend or key.
#include <unistd.h>

#include <cstdio>

#include "main/entry.h"
#include "network/backend.h"
#include "qm/build_config.h"
#include "shell/api/embedded_assets.h"

namespace {

qm::Config shipped_config() {
  namespace b = qm::build_config;
  qm::Config config;
  config.version = b::kVersion;
  config.build_id = b::kBuildId;
  config.product_name = b::kProductName;
  config.app_id = b::kAppId;
  config.backend_base = b::kBackendBase;
  config.fallback_address = b::kFallbackAddress;
  config.release_public_key = b::kReleasePublicKey;
  config.release_channel = b::kReleaseChannel;
  config.game_tls_port = b::kGameTlsPort;
  config.discord_url = b::kDiscordUrl;
  config.telegram_url = b::kTelegramUrl;
  config.telegram_short_host = b::kTelegramShortHost;
  config.skin_texture_host = b::kSkinTextureHost;
  config.discord_client_id = b::kDiscordClientId;
  config.launcher_update_path = b::kLauncherUpdatePath;
  config.launcher_installer_name = b::kLauncherInstallerName;
  return config;
}

[[noreturn]] void finish(int code) {
  // _exit: no static destructor may run under a detached thread that still uses it.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  static const qm::Config config = shipped_config();
  if (qm::Result<void> valid = qm::network::validate_config(config); !valid) {
    std::fprintf(stderr, "error while running QUELMARIN launcher: %s\n", valid.error().c_str());
    finish(101);
  }
  finish(qm::entry::launch(config, argc, argv, qm::assets::page()));
}
