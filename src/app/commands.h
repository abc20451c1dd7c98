#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/arguments.h"
#include "common/result.h"

namespace qm::app {

enum class Mode { kSync, kAsync };

// A body answers its reply as JSON text ("null" for no result) or its message text.
using Body = std::function<Result<std::string>(App& app, const CommandArgs& args)>;

struct Command {
  std::string_view name;
  Mode mode;
  std::vector<ArgumentRule> args;  // in reading order, injected ones included
  Body body;
};

// The 27 commands of the bridge.
std::span<const Command> command_table();

const Command* find_command(std::string_view name);

}  // namespace qm::app
