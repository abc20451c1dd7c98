/*
 * Builds the inputs of the presence thread and of the server-status check from the application's
 * services. The presence context holds values read once here, plus callbacks the thread calls
 * later. The game callbacks capture the App by reference, and the window callback owns a shell
 * handle. The status sources point at the caller's configuration and at a trust store chosen by
 * whether a CA file is configured.
 */
#include "app/community_services.h"

#include <mutex>

#include "network/backend.h"
#include "platform/own_process.h"
#include "presence_ipc/socket_paths.h"

namespace qm::app {
namespace {

// The address the activity's button downloads the launcher from; other Discord users see it.
std::string download_url(const Config& config) {
  Result<Url> base = network::parse_backend_base(config.backend_base);
  // A backend base that fails to parse gives an empty button address, not a failure.
  if (!base) return {};
  Result<Url> url =
      network::backend_endpoint(*base, "/launcher/latest/QUELMARIN-Launcher-x64-setup.exe");
  return url ? url->serialize() : std::string();
}

std::shared_ptr<const server_status::TrustStore> trust_for(const Config& config) {
  if (config.ca_file.empty()) return server_status::system_trust_store();
  // A test's CA, read once like the system's roots; a test runs one configuration per process.
  static std::once_flag once;
  // Kept on the heap and never freed. A CA file that fails to load stores a null pointer, and
  // every later call returns the first call's store whatever its configuration.
  static std::shared_ptr<const server_status::TrustStore>* loaded = nullptr;
  std::call_once(once, [&] {
    auto store = server_status::TrustStore::from_file(config.ca_file);
    loaded = new std::shared_ptr<const server_status::TrustStore>(store ? *store : nullptr);
  });
  return *loaded;
}

}  // namespace

presence_ipc::PresenceContext presence_context(App& app,
                                               std::shared_ptr<shell::ShellHandle> handle) {
  const Config& config = *app.services.config;
  presence_ipc::PresenceContext context;
  context.client_id = config.discord_client_id;
  context.button_url = download_url(config);
  context.pid = platform::current_process_id();
  context.socket_paths = presence_ipc::discord_socket_paths(*app.services.env);
  context.data_root = app.services.data_root;
  context.game_status = [&app] { return app.current_game_status(); };
  context.update_status = [&app] { return game::update_status(*app.state.game); };
  context.player_counts = [] { return server_status::recent_player_counts(); };
  context.window_alive = [handle = std::move(handle)] { return handle->has_windows(); };
  return context;
}

void start_presence(App& app, std::shared_ptr<shell::ShellHandle> handle) {
  presence_ipc::start_presence_thread(presence_context(app, std::move(handle)));
}

server_status::StatusSources status_sources(const Config& config) {
  server_status::StatusSources sources;
  sources.config = &config;
  sources.trust = trust_for(config);
  return sources;
}

}  // namespace qm::app
