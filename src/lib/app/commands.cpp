/*
 * Builds the table of commands the page may call, each with a name, a sync or async mode, its
 * argument specs and a body, and looks commands up by name. The table is built once on first use
 * and kept for the rest of the process, so find_command hands out pointers into it. Bodies reach
 * the launcher through the App's state and services and answer with JSON text: a serialized
 * record, or "null" when there is nothing to report. Commands listed with the `unavailable` body
 * accept their arguments but always fail with the build's unavailable message.
 */
#include "lib/app/commands.h"

#include <algorithm>

#include "game/job.h"
#include "game/runtime.h"
#include "lib/app/game_job.h"
#include "lib/app/build_info.h"
#include "lib/app/community.h"
#include "lib/app/messages.h"
#include "lib/memory.h"
#include "lib/settings.h"

namespace qm::app {
namespace {

const ArgSpec kApp{"app", ArgKind::kInjected};
const ArgSpec kRuntime{"runtime", ArgKind::kInjected};
const ArgSpec kDevices{"devices", ArgKind::kInjected};

ArgSpec string_arg(std::string_view key) { return {key, ArgKind::kString}; }
// The reader, when given, is stored in the spec next to the key; it defaults to none.
ArgSpec record_arg(std::string_view key, RecordReader reader = nullptr) {
  return {key, ArgKind::kRecord, std::move(reader)};
}

// Keeps only whether read_settings succeeded, so it fits the RecordReader shape; the save
// command's body reads the settings again itself to get the value.
Result<void> read_settings_record(const nlohmann::json& value) {
  QM_TRY(lib::read_settings(value));
  return {};
}

// The shared body of every command that is listed but not working in this build: it fails the same
// way whatever the arguments.
Result<std::string> unavailable(App&, const CommandArgs&) {
  return fail(messages::kCommandUnavailable);
}

// Turns a body's Result<void> into a JSON answer: an error passes through unchanged, success gives
// the JSON literal null.
Result<std::string> answer_null(Result<void> result) {
  if (!result) return fail(result.error());
  return std::string("null");
}

// Names in this table are unique, so the first match find_command finds is the only one.
std::vector<CommandSpec> make_table() {
  const Mode sync = Mode::kSync;
  const Mode async = Mode::kAsync;
  return {
      {"game_start", sync, {kApp, kRuntime},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         // Passes the game state holder itself, unlike the other game commands, which pass the
         // state it points to.
         QM_TRY_ASSIGN(status, game::game_start(app.state.game, game_services(app)));
         return game::serialize_game_status(status);
       }},
      {"game_status", sync, {kRuntime},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         return game::serialize_game_status(app.current_game_status());
       }},
      {"game_logout", sync, {kRuntime},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         // Logout reports nothing, so this command always answers null.
         game::game_logout(*app.state.game);
         return std::string("null");
       }},
      {"game_prepare", async, {kRuntime},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         QM_TRY_ASSIGN(progress, game::game_prepare(*app.state.game, game_services(app)));
         return update::serialize_update_status(progress);
       }},
      {"update_status", sync, {kRuntime},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         return update::serialize_update_status(game::update_status(*app.state.game));
       }},
      {"open_game_folder", sync, {},
       [](App& app, const CommandArgs&) {
         // open_folder takes a string, so the path from the game code is converted before it
         // reaches the shell.
         auto opener = [&](const std::filesystem::path& folder) {
           return app.shell->open_folder(folder.string());
         };
         return answer_null(game::open_game_folder(app.services.data_root(), opener));
       }},
      {"mod_hardware", async, {}, unavailable},
      {"account_request", async, {record_arg("request"), kRuntime}, unavailable},
      {"device_request", async,
       {record_arg("operation"), {"username", ArgKind::kOptionalString},
        {"password", ArgKind::kOptionalString}, kDevices, kRuntime},
       unavailable},
      {"open_telegram", sync, {kApp, string_arg("link")}, unavailable},
      {"launcher_profile", async, {kRuntime}, unavailable},
      {"change_profile", async, {kRuntime, string_arg("owner"), record_arg("change")},
       unavailable},
      {"launcher_settings", sync, {},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         QM_TRY_ASSIGN(settings, lib::load_settings(*app.services.env));
         return lib::serialize_settings(settings);
       }},
      {"save_launcher_settings", sync, {record_arg("settings", read_settings_record)},
       [](App& app, const CommandArgs& args) -> Result<std::string> {
         // The record reader only checked the argument; the body reads it again to get the
         // settings value it saves.
         QM_TRY_ASSIGN(settings, lib::read_settings(args.at("settings")));
         return answer_null(
             lib::save_settings(settings, {*app.services.env, *app.services.system}));
       }},
      {"launcher_memory", sync, {},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         QM_TRY_ASSIGN(memory, lib::launcher_memory(*app.services.system));
         return lib::serialize_launcher_memory(memory);
       }},
      {"open_community", sync, {kApp, string_arg("kind")},
       [](App& app, const CommandArgs& args) {
         return answer_null(open_community(*app.shell, *app.services.config, args.string("kind")));
       }},
      {"launcher_build_info", sync, {},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         return build_info_json(*app.services.config);
       }},
      {"launcher_update_check", async, {kRuntime}, unavailable},
      {"launcher_update_download", async, {kRuntime}, unavailable},
      {"launcher_update_ready", sync, {}, unavailable},
      {"launcher_update_install", sync, {kApp, kRuntime}, unavailable},
      {"launcher_news", async, {}, unavailable},
      {"server_status", async, {}, unavailable},
      {"telemetry_survey", sync, {}, unavailable},
      {"telemetry_feedback", sync, {string_arg("reason"), string_arg("interest")}, unavailable},
      {"discord_presence_enabled", sync, {}, unavailable},
      {"save_discord_presence", sync, {{"enabled", ArgKind::kBool}}, unavailable},
  };
}

}  // namespace

std::span<const CommandSpec> command_table() {
  // A function-local static is initialised once even under concurrent first calls, and the span
  // stays valid for the whole process.
  static const std::vector<CommandSpec> table = make_table();
  return table;
}

// Linear search by exact name; an unknown name gives nullptr.
const CommandSpec* find_command(std::string_view name) {
  auto table = command_table();
  auto it = std::find_if(table.begin(), table.end(),
                         [&](const CommandSpec& spec) { return spec.name == name; });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace qm::app
