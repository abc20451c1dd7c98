// One sample reply per command, made by the writers the commands use, with every field the reply
// can carry filled in. The samples are kept in tests/fixtures/reply-samples.json, which the page's
// tests hold against its TypeScript types: a field added, renamed or dropped on either side fails
// one of the two tests. After a deliberate change of a reply, write the file anew with
//   (export QM_WRITE_REPLY_SAMPLES=1 QM_SOURCE_DIR=$PWD
//    build/tests/unit/unit_app --gtest_filter='ReplySamples.*')
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "account/backend_reply.h"
#include "app/build_info.h"
#include "app/commands.h"
#include "game/status.h"
#include "profile/change_profile.h"
#include "self_update/check.h"
#include "server_status/status.h"
#include "settings/memory.h"
#include "settings/settings.h"
#include "telemetry/survey.h"
#include "update/base/status.h"

namespace qm::app {
namespace {

using Json = nlohmann::ordered_json;

// ordered_json keeps the writer's key order, so the dumped file matches what the command sends,
// byte for byte.
Json parsed(const std::string& text) { return Json::parse(text); }

// Each key is a command name and must match command_table exactly; insertion order decides the
// order of the written file.
Json samples() {
  Json out;
  // This is shared by every command whose successful reply value is null.
  const Json null_reply = nullptr;

  // A running game with a pid and a log path fills every optional field of the status.
  game::GameStatus game{game::GameState::kRunning, 4242, "Minecraft запущен",
                        "/home/player/.local/share/Quelmarin/logs/latest.log"};
  out["game_start"] = parsed(game::serialize_game_status(game));
  out["game_status"] = parsed(game::serialize_game_status(game));
  out["game_logout"] = null_reply;

  update::UpdateStatus update;
  update.phase = update::UpdatePhase::kDownloading;
  update.version = "1.4.2";
  update.checked_files = 120;
  update.total_files = 300;
  update.completed_files = 20;
  update.changed_files = 40;
  // 1 << 20 is 1048576 bytes (1 MiB); 8 << 20 and 2 << 20 below are 8 MiB and 2 MiB.
  update.downloaded_bytes = 1 << 20;
  update.total_bytes = 8 << 20;
  update.message = "Загрузка файлов";
  update.cached_files = 80;
  update.verified_bytes = 2 << 20;
  out["game_prepare"] = parsed(update::serialize_update_status(update));
  out["update_status"] = parsed(update::serialize_update_status(update));
  out["open_game_folder"] = null_reply;

  // The probe's reply on a machine it can read (keys sorted, as the command sends them).
  nlohmann::json hardware = {{"cpu", "AMD Ryzen 7 7800X3D 8-Core Processor"},
                             {"cores", 8},
                             {"gpus", {"NVIDIA Corporation AD104 [GeForce RTX 4070]"}},
                             {"versions", {{"iris", "1.8.1"}}}};
  // A plain nlohmann::json object sorts its keys; dumping it and parsing into ordered_json keeps
  // that sorted order.
  out["mod_hardware"] = Json::parse(hardware.dump());

  // Status 200 with a non-empty body, shared by the account and device samples.
  const account::BackendReply backend{200, {{"status", "APPROVED"}}};
  out["account_request"] = account::serialize_backend_reply(backend);
  out["device_request"] = account::serialize_backend_reply(backend);
  out["open_telegram"] = null_reply;

  // The profile document passes through as the backend sent it; the core adds the skin.
  out["launcher_profile"] = {{"profile",
                              {{"platformUserId", "3f0c2a4e-8d1b-4c55-9a7e-2b6f1d0e9c11"},
                               {"username", "Steve"},
                               {"registeredAt", "2026-09-01T12:00:00Z"},
                               {"minecraftUuid", "6a1f0b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b"},
                               {"city", "Мирград"},
                               {"role", "Мэр"},
                               {"cityState", "CURRENT"},
                               {"playTicks", 72000}}},
                             {"skinData", "data:image/png;base64,iVBORw0KGgo="}};
  // Dumped and parsed again so the helper's json becomes ordered_json.
  out["change_profile"] = Json::parse(
      profile::nickname_reply({{"nickname", "Alex"}, {"nextRenameAt", "2026-12-31T00:00:00Z"}})
          .dump());

  settings::Settings settings;
  // Two mods are disabled so that the list is not empty.
  settings.disabled_mods = {settings::OptionalMod::kIris, settings::OptionalMod::kReplay};
  out["launcher_settings"] = parsed(settings::serialize_settings(settings));
  out["save_launcher_settings"] = null_reply;
  out["launcher_memory"] = parsed(settings::serialize_launcher_memory({32, 16, 8}));
  out["open_community"] = null_reply;

  Config config;
  config.version = "0.1.23";
  config.build_id = "sample-build";
  config.backend_base = "https://api.example.test";
  out["launcher_build_info"] = parsed(build_info_json(config));

  const self_update::LauncherUpdateInfo info{true, "0.1.24", false, true, "Доступно обновление"};
  out["launcher_update_check"] = parsed(self_update::serialize_update_info(info));
  // The download reply is a bare string, not an object.
  out["launcher_update_download"] =
      "Обновление проверено. Закройте Minecraft и установите Launcher.";
  out["launcher_update_ready"] = null_reply;
  out["launcher_update_install"] = null_reply;

  // The feed passes through as the backend sent it, keys sorted.
  out["launcher_news"] = Json::array({{{"body", "Новый сезон"},
                                       {"hasPhoto", false},
                                       {"id", "0b6f7d1e-2c3a-4e5f-9a8b-1c2d3e4f5a6b"},
                                       {"publishedAt", "2026-12-01T10:00:00Z"},
                                       {"releaseVersion", "1.4.2"},
                                       {"title", "Сезон 4"}}});

  const server_status::ServerStatus status{"online", "Онлайн", 12, 100, 35, ""};
  out["server_status"] = parsed(server_status::serialize_server_status(status));
  out["telemetry_survey"] = parsed(telemetry::serialize_survey_state({true}));
  out["telemetry_feedback"] = null_reply;
  // The presence reply is a bare boolean.
  out["discord_presence_enabled"] = true;
  out["save_discord_presence"] = null_reply;
  return out;
}

// Without QM_SOURCE_DIR the path is relative to the current directory.
std::string fixture_path() {
  const char* source = std::getenv("QM_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/fixtures/reply-samples.json";
}

// Comparing two sets fails both for a command without a sample and for a sample without a command.
TEST(ReplySamples, CoverEveryCommandOfTheTable) {
  std::set<std::string> names;
  for (const Command& command : command_table()) names.insert(std::string(command.name));
  const Json all = samples();
  std::set<std::string> sampled;
  for (const auto& [name, sample] : all.items()) sampled.insert(name);
  EXPECT_EQ(sampled, names);
}

TEST(ReplySamples, MatchTheFileThePageChecks) {
  // An indent of two with a trailing newline is the exact layout of the file.
  const std::string text = samples().dump(2) + "\n";
  // With the switch set, the file is written and then read back, so the same run confirms the
  // write.
  if (std::getenv("QM_WRITE_REPLY_SAMPLES")) {
    std::ofstream(fixture_path(), std::ios::binary) << text;
  }
  // A missing file reads as empty and fails the comparison with the hint below.
  std::ifstream in(fixture_path(), std::ios::binary);
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), text) << "a reply changed: write " << fixture_path()
                              << " anew (QM_WRITE_REPLY_SAMPLES=1) and let the page's types follow";
}

}  // namespace
}  // namespace qm::app
