#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/app.h"
#include "common/config.h"
#include "shell/api/asset_store.h"
#include "shell/api/shell.h"

namespace qm::entry {

struct TestHooks {
  bool without_icon = false;  // as if the program carried no window icon
  std::string user_script;
  std::function<void(app::App&, std::shared_ptr<shell::ShellHandle>, const std::string&)> message;
};

// Runs the launcher in the mode its command line asks for; returns the exit code. The caller
// flushes and ends the process with _exit.
int launch(const Config& config, int argc, char** argv, const shell::AssetStore& page,
           TestHooks hooks = {});

}  // namespace qm::entry
