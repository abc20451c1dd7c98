#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/signed_in.h"
#include "common/config.h"
#include "common/os_error.h"
#include "common/result.h"
#include "device/device_runtime.h"
#include "game/runtime.h"
#include "platform/credential_store.h"
#include "platform/environment.h"
#include "platform/system_info.h"
#include "self_update/runtime.h"
#include "shell/api/shell.h"

namespace qm::app {

// What the core takes from its surroundings; tests put doubles here.
struct Services {
  const Config* config = nullptr;
  // This process's command line, the program path included.
  std::vector<std::string> argv;
  const platform::Environment* env = nullptr;
  const platform::SystemInfo* system = nullptr;
  // The keyring holding the approved device's credential.
  platform::CredentialStore* credentials = nullptr;
  std::function<Result<std::filesystem::path>()> data_root;
  // The path of the running launcher's executable (the self-update replaces that file).
  std::function<OsResult<std::string>()> executable_path;
  // Runs an asynchronous command's task on the elastic pool.
  std::function<void(std::function<void()>)> spawn_async;
  // Started by the setup hook once the tray stands; the launcher's start-up sets it, so
  // assemblies that bypass it (tests) run without presence.
  std::function<void(std::shared_ptr<shell::ShellHandle>)> start_presence_thread;
};

// The managed states, made once in this order and shared by reference for the process's life.
struct AppState {
  std::shared_ptr<game::GameRuntime> game = std::make_shared<game::GameRuntime>();
  std::shared_ptr<device::DeviceRuntime> devices = std::make_shared<device::DeviceRuntime>();
  std::shared_ptr<self_update::Runtime> self_update = std::make_shared<self_update::Runtime>();
};

struct App {
  Services services;
  AppState state;
  std::shared_ptr<shell::ShellHandle> shell;  // set by the setup hook, before the page loads
  RuntimeAccount signed_in{*state.game};

  game::GameStatus current_game_status() {
    return game::game_status(*state.game, services.data_root());
  }
};

}  // namespace qm::app
