/*
 * Builds the table of commands the page can call. Each entry names the command, says whether it
 * runs synchronously or as an asynchronous task, lists its argument rules in reading order, and
 * holds a body that turns the App and the read arguments into JSON text or a failure. Record
 * arguments are checked by their reader while the arguments are read, then read again inside the
 * body to get the value. The table is made once on first use and looked up by name, and bodies use
 * App's services and managed states rather than any state of their own.
 */
#include "app/commands.h"

#include <algorithm>

#include "account/account_request.h"
#include "account/telegram_link.h"
#include "app/build_info.h"
#include "app/community.h"
#include "app/community_services.h"
#include "app/game_job.h"
#include "app/messages.h"
#include "common/json_write.h"
#include "device/device_runtime.h"
#include "game/job.h"
#include "game/runtime.h"
#include "news/news.h"
#include "platform/own_process.h"
#include "presence_ipc/preference.h"
#include "presence_ipc/worker.h"
#include "profile/change_profile.h"
#include "profile/launcher_profile.h"
#include "self_update/check.h"
#include "self_update/download.h"
#include "self_update/install.h"
#include "self_update/ready.h"
#include "settings/memory.h"
#include "settings/settings.h"
#include "telemetry/survey.h"
#include "update/base/release_path.h"
#include "update/optional_mods/hardware.h"

namespace qm::app {
namespace {

// Injected rules only reserve a key; read_arguments skips them, so the page cannot supply these
// values.
const ArgumentRule kApp{"app", ArgKind::kInjected};
const ArgumentRule kRuntime{"runtime", ArgKind::kInjected};
const ArgumentRule kDevices{"devices", ArgKind::kInjected};

ArgumentRule string_arg(std::string_view key) { return {key, ArgKind::kString}; }
// Without a reader, a record argument is checked for presence only.
ArgumentRule record_arg(std::string_view key, RecordReader reader = nullptr) {
  return {key, ArgKind::kRecord, std::move(reader)};
}

// The record readers decide whether the page's argument is readable before the body runs; their
// error is the reason the bridge reports.
template <auto reader>
Result<void> check_record(const nlohmann::json& value) {
  // The read value is discarded; only whether it reads matters here, and the body reads the same
  // JSON again.
  QM_TRY(reader(value));
  return {};
}

profile::ProfileContext profile_context(App& app) {
  std::optional<std::filesystem::path> root;
  // A data root that cannot be found leaves the root unset instead of failing the profile command.
  if (Result<std::filesystem::path> found = app.services.data_root()) root = *found;
  return {*app.services.config, *app.services.credentials, app.signed_in, root,
          update::resolve_managed_path};
}

telemetry::TelemetryServices telemetry_services(App& app) {
  return {app.services.config,
          app.services.env,
          app.services.credentials,
          {app.services.data_root, &system_clock(), app.services.config->version}};
}

// The running executable's path: the process's own unless the surroundings give another.
std::function<OsResult<std::string>()> executable_path(const App& app) {
  // A path function given in Services takes precedence over the process's own executable path.
  if (app.services.executable_path) return app.services.executable_path;
  return platform::executable_path;
}

// Commands with no result answer the JSON text null; a failure passes its reason through
// unchanged.
Result<std::string> answer_null(Result<void> result) {
  if (!result) return fail(result.error());
  return std::string("null");
}

std::vector<Command> make_table() {
  const Mode sync = Mode::kSync;
  const Mode async = Mode::kAsync;
  return {
      {"game_start",
       sync,
       {kApp, kRuntime},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         // game_start takes the shared pointer itself, while the other game calls take the runtime
         // by reference.
         QM_TRY_ASSIGN(status, game::game_start(app.state.game, game_services(app)));
         return game::serialize_game_status(status);
       }},
      {"game_status",
       sync,
       {kRuntime},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         // Computed afresh from the runtime and the data root on every call.
         return game::serialize_game_status(app.current_game_status());
       }},
      {"game_logout",
       sync,
       {kRuntime},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         game::game_logout(*app.state.game);
         return std::string("null");
       }},
      {"game_prepare",
       async,
       {kRuntime},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         QM_TRY_ASSIGN(progress, game::game_prepare(*app.state.game, game_services(app)));
         return update::serialize_update_status(progress);
       }},
      {"update_status",
       sync,
       {kRuntime},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         return update::serialize_update_status(game::update_status(*app.state.game));
       }},
      {"open_game_folder",
       sync,
       {},
       [](App& app, const CommandArgs&) {
         auto opener = [&](const std::filesystem::path& folder) {
           // Relies on the shell that the setup hook sets before the page loads.
           return app.shell->open_folder(folder.string());
         };
         return answer_null(game::open_game_folder(app.services.data_root(), opener));
       }},
      {"mod_hardware",
       async,
       {},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         // Without a data root the installed versions are simply unknown.
         std::filesystem::path root = app.services.data_root().value_or(std::filesystem::path());
         QM_TRY_ASSIGN(hardware, optional_mods::mod_hardware(root, "/"));
         return dump_compact(hardware);
       }},
      {"account_request",
       async,
       {record_arg("request", check_record<account::read_account_request>), kRuntime},
       [](App& app, const CommandArgs& args) -> Result<std::string> {
         // The request already passed the same reader during argument reading, so this second read
         // yields the value.
         QM_TRY_ASSIGN(request, account::read_account_request(args.at("request")));
         QM_TRY_ASSIGN(reply,
                       account::account_request(*app.services.config, app.signed_in, request));
         // The reply becomes {"status":...,"body":...} whatever the backend's status, so an HTTP
         // error status still reaches the page as a successful command answer.
         return dump_compact(account::serialize_backend_reply(reply));
       }},
      {"device_request",
       async,
       {record_arg("operation", check_record<device::read_device_operation>),
        {"username", ArgKind::kOptionalString},
        {"password", ArgKind::kOptionalString},
        kDevices,
        kRuntime},
       [](App& app, const CommandArgs& args) -> Result<std::string> {
         QM_TRY_ASSIGN(operation, device::read_device_operation(args.at("operation")));
         device::DeviceContext context{*app.services.config, *app.services.credentials,
                                       app.signed_in, *app.state.devices};
         // Missing or null username and password reach device_request as none, since
         // optional_string answers none for null.
         QM_TRY_ASSIGN(reply,
                       device::device_request(context, operation, args.optional_string("username"),
                                              args.optional_string("password")));
         return dump_compact(account::serialize_backend_reply(reply));
       }},
      {"open_telegram",
       sync,
       {kApp, string_arg("link")},
       [](App& app, const CommandArgs& args) {
         // The shell's opener is wrapped as OpenLink, so open_telegram alone decides which text it
         // receives.
         auto open_link = [&](const std::string& url) { return app.shell->open_uri(url); };
         return answer_null(
             account::open_telegram(*app.services.config, args.string("link"), open_link));
       }},
      {"launcher_profile",
       async,
       {kRuntime},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         QM_TRY_ASSIGN(profile, profile::load_launcher_profile(profile_context(app)));
         return dump_compact(profile);
       }},
      {"change_profile",
       async,
       {kRuntime, string_arg("owner"),
        record_arg("change", check_record<profile::read_change_arg>)},
       [](App& app, const CommandArgs& args) -> Result<std::string> {
         // owner is a required string, and change is read again with the reader that checked it.
         QM_TRY_ASSIGN(change, profile::read_change_arg(args.at("change")));
         QM_TRY_ASSIGN(reply,
                       profile::change_profile(profile_context(app), args.string("owner"), change));
         return dump_compact(reply);
       }},
      {"launcher_settings",
       sync,
       {},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         QM_TRY_ASSIGN(settings, settings::load_settings(*app.services.env));
         return settings::serialize_settings(settings);
       }},
      {"save_launcher_settings",
       sync,
       {record_arg("settings", check_record<settings::read_settings>)},
       [](App& app, const CommandArgs& args) -> Result<std::string> {
         // The settings are read from the page's record, then saved with the environment and the
         // system information.
         QM_TRY_ASSIGN(settings, settings::read_settings(args.at("settings")));
         return answer_null(
             settings::save_settings(settings, {*app.services.env, *app.services.system}));
       }},
      {"launcher_memory",
       sync,
       {},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         QM_TRY_ASSIGN(memory, settings::launcher_memory(*app.services.system));
         return settings::serialize_launcher_memory(memory);
       }},
      {"open_community",
       sync,
       {kApp, string_arg("kind")},
       [](App& app, const CommandArgs& args) {
         return answer_null(open_community(*app.shell, *app.services.config, args.string("kind")));
       }},
      {"launcher_build_info",
       sync,
       {},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         // The same JSON that the build-info switch prints, without its trailing newline.
         return build_info_json(*app.services.config);
       }},
      {"launcher_update_check",
       async,
       {kRuntime},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         QM_TRY_ASSIGN(info, self_update::launcher_update_check(
                                 *app.state.self_update, *app.services.config, *app.services.env));
         return self_update::serialize_update_info(info);
       }},
      {"launcher_update_download",
       async,
       {kRuntime},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         QM_TRY_ASSIGN(reply, self_update::launcher_update_download(
                                  *app.state.self_update, *app.services.config, *app.services.env));
         return dump_compact(nlohmann::json(reply));
       }},
      {"launcher_update_ready",
       sync,
       {},
       [](App& app, const CommandArgs&) {
         return answer_null(self_update::launcher_update_ready(
             *app.services.config, *app.services.env, app.services.argv, executable_path(app)));
       }},
      {"launcher_update_install",
       sync,
       {kApp, kRuntime},
       [](App& app, const CommandArgs&) {
         // The exit callback checks app.shell, so an install running without a shell requests no
         // exit.
         self_update::InstallHost host = self_update::process_install_host([&app](int code) {
           if (app.shell) app.shell->request_exit(code);
         });
         // Replaces the host's executable path with the one this App resolves, so an override
         // given in Services reaches the installer.
         host.executable_path = executable_path(app);
         return answer_null(self_update::launcher_update_install(
             *app.state.self_update, *app.services.config, *app.services.env, host));
       }},
      {"launcher_news",
       async,
       {},
       [](App& app, const CommandArgs&) { return news::launcher_news(*app.services.config); }},
      {"server_status",
       async,
       {},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         // The sources are taken from the configuration once; the query is passed as a callable
         // along with the shared player-count cache, so server_status decides whether to run it.
         const server_status::StatusSources sources = status_sources(*app.services.config);
         return server_status::server_status(
             [&] { return server_status::query_server_status(sources); },
             server_status::player_count_cache());
       }},
      {"telemetry_survey",
       sync,
       {},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         return telemetry::serialize_survey_state(
             telemetry::telemetry_survey(telemetry_services(app)));
       }},
      {"telemetry_feedback",
       sync,
       {string_arg("reason"), string_arg("interest")},
       [](App& app, const CommandArgs& args) {
         return answer_null(telemetry::telemetry_feedback(
             telemetry_services(app), args.string("reason"), args.string("interest")));
       }},
      {"discord_presence_enabled",
       sync,
       {},
       [](App& app, const CommandArgs&) -> Result<std::string> {
         QM_TRY_ASSIGN(enabled, presence_ipc::discord_presence_enabled(app.services.data_root()));
         // Answered as the bare JSON literals true or false.
         return std::string(enabled ? "true" : "false");
       }},
      {"save_discord_presence",
       sync,
       {{"enabled", ArgKind::kBool}},
       [](App& app, const CommandArgs& args) {
         // wake_presence_thread is passed as a callable rather than called here, so
         // save_discord_presence decides whether to invoke it.
         return answer_null(
             presence_ipc::save_discord_presence(app.services.data_root(), args.boolean("enabled"),
                                                 presence_ipc::wake_presence_thread));
       }},
  };
}

}  // namespace

std::span<const Command> command_table() {
  // Built on first use; a function-local static is initialised once even with concurrent callers,
  // and the vector lives for the process, so spans and pointers into it stay valid.
  static const std::vector<Command> table = make_table();
  return table;
}

const Command* find_command(std::string_view name) {
  auto table = command_table();
  // Linear search in table order: with a duplicated name the first entry wins, and an unknown name
  // gives null.
  auto it = std::find_if(table.begin(), table.end(),
                         [&](const Command& command) { return command.name == name; });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace qm::app
