#include "app/dispatcher.h"

#include <exception>
#include <memory>

#include "app/commands.h"
#include "shell/api/messages.h"

namespace qm::app {
namespace {

// Reads the arguments, runs the body and answers; a body that throws answers the internal-error
// text instead of leaving the page's promise open.
void run_command(App& app, const Command& command, const std::string& args_json,
                 shell::Responder& responder) {
  try {
    Result<CommandArgs> args = read_arguments(command.name, command.args, args_json);
    if (!args) {
      responder.fail(args.error());
      return;
    }
    Result<std::string> reply = command.body(app, *args);
    if (!reply) {
      responder.fail(reply.error());
      return;
    }
    responder.ok(*reply);
  } catch (...) {
    responder.fail(shell::messages::kInternalError);
  }
}

}  // namespace

bool dispatch_command(App& app, shell::Call& call) {
  const Command* command = find_command(call.name);
  if (!command) return false;
  if (command->mode == Mode::kSync) {
    run_command(app, *command, call.args_json, call.responder);
    return true;
  }
  // The task owns the responder: should the pool drop the task unrun, the responder still
  // answers on its destruction.
  auto task = std::make_shared<shell::Call>(std::move(call));
  try {
    app.services.spawn_async(
        [&app, command, task] { run_command(app, *command, task->args_json, task->responder); });
  } catch (...) {
    task->responder.fail(shell::messages::kInternalError);
  }
  return true;
}

}  // namespace qm::app
