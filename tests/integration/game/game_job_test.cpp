/*
 * Tests the game job through the LaunchTest fixture, driving game_prepare, game_start and
 * game_logout and then watching the status, the lock, requests to the fake backend, telemetry
 * events and the files the scripted game writes. The cases cover preparation alone, a start that
 * only updates, recovery after failure, one accepted start among many at once, a sign-out during
 * the capability request, a capability for another account, and hide-after-launch with diagnostics
 * turned off.
 */
#include <gmock/gmock.h>

#include <atomic>

#include "tests/integration/game/launch_fixture.h"

namespace qm::game {
namespace {

using testing::UnorderedElementsAre;

// Preparation leaves the status as for a new game, frees the lock and never asks for a capability.
TEST_F(LaunchTest, PreparationUpdatesEverythingAndEndsReady) {
  const auto prepared = game_prepare(*runtime_, services_);
  ASSERT_TRUE(prepared) << prepared.error();
  EXPECT_EQ(prepared->phase, update::UpdatePhase::kReady);
  EXPECT_EQ(runtime_->current_status->get(), new_game_status()->get());
  EXPECT_TRUE(lock_is_free());
  EXPECT_TRUE(requests_to(test::game_backend::kCapabilityPath).empty());
}

TEST_F(LaunchTest, UpdateOnlyJobWhenAutoStartIsOffAndTheUpdateIsNotReady) {
  settings_.auto_start = false;
  save_settings();
  // With auto-start off and the update not yet ready, the start only updates: no capability
  // request, no game process.
  const GameStatus first = start_and_wait();
  EXPECT_EQ(first, new_game_status()->get());
  EXPECT_TRUE(requests_to(test::game_backend::kCapabilityPath).empty());
  EXPECT_FALSE(has_game_output("pid"));
  EXPECT_TRUE(lock_is_free());

  // Now the update is ready: the next start launches.
  script("wait done\nexit 0\n");
  EXPECT_EQ(start_and_wait().state, GameState::kRunning);
  finish_game();
}

TEST_F(LaunchTest, ABrokenPreparationEndsFailedAndCanBeRepeated) {
  services_.data_root = []() -> Result<fs::path> { throw std::runtime_error("broken"); };
  // A thrown exception becomes the generic updater text, while a returned error keeps its own
  // text.
  EXPECT_EQ(game_prepare(*runtime_, services_).error(), "Updater task failed");
  EXPECT_EQ(runtime_->current_status->get().state, GameState::kFailed);
  EXPECT_EQ(runtime_->current_status->get().message, "Updater task failed");
  // FAILED is no dead end.
  services_.data_root = []() -> Result<fs::path> { return fail("LOCALAPPDATA отсутствует"); };
  EXPECT_EQ(game_prepare(*runtime_, services_).error(), "LOCALAPPDATA отсутствует");
}

TEST_F(LaunchTest, ABrokenJobStillEndsAndTellsThePage) {
  settings_.auto_start = false;
  save_settings();
  // The settings read at the click still works; the job's own use breaks.
  services_.data_root = [this,
                         calls = std::make_shared<std::atomic<int>>(0)]() -> Result<fs::path> {
    if (++*calls > 1) throw std::runtime_error("broken");
    return root_;
  };
  const GameStatus ended = start_and_wait();
  EXPECT_EQ(ended.state, GameState::kFailed);
  EXPECT_EQ(ended.message, "Не удалось запустить Minecraft; проверьте Java и logs");
}

TEST_F(LaunchTest, OnlyOneOfManySimultaneousStartsIsAccepted) {
  script("exit 0\n");
  std::atomic<int> accepted{0};
  std::vector<std::thread> clicks;
  for (int i = 0; i < 8; ++i) {
    clicks.emplace_back([&, i] {
      // Odd threads start and even ones prepare; both kinds compete for the same single slot.
      const bool ok = i % 2 ? game_start(runtime_, services_).has_value()
                            : game_prepare(*runtime_, services_).has_value();
      if (ok) ++accepted;
    });
  }
  for (auto& click : clicks) click.join();
  // The accepted job is waited out so that no job is still running when the fixture ends.
  wait_for_end();
  EXPECT_EQ(accepted.load(), 1);
}

TEST_F(LaunchTest, SigningOutWhileTheSessionOpensCancelsTheLaunch) {
  // The gate holds the capability reply until the sign-out has happened, so the job finds the
  // account changed after the session opened.
  auto gate = std::make_shared<test::Gate>();
  test::Reply held = test::json_reply(200, test::game_backend::capability_body(kAccount));
  held.gate = gate;
  backend_.server().enqueue("POST", test::game_backend::kCapabilityPath, held);
  std::thread sign_out([&] {
    wait_until([&] { return !requests_to(test::game_backend::kCapabilityPath).empty(); });
    game_logout(*runtime_);
    gate->open();
  });
  const GameStatus ended = start_and_wait();
  sign_out.join();
  EXPECT_EQ(ended.state, GameState::kFailed);
  EXPECT_EQ(ended.message, "Аккаунт изменился; запуск отменён");
  EXPECT_THAT(telemetry_events(),
              UnorderedElementsAre("LAUNCH_CLICK:OK", "AUTH_READY:OK", "LAUNCH_FAILED:FAILED"));
}

TEST_F(LaunchTest, ACapabilityOfAnotherAccountIsRefused) {
  // The first capability names the account in other Latin case and is accepted; the second names
  // another account and is refused.
  backend_.server().enqueue("POST", test::game_backend::kCapabilityPath,
                            test::json_reply(200, test::game_backend::capability_body("STEVE_01")));
  backend_.server().enqueue("POST", test::game_backend::kCapabilityPath,
                            test::json_reply(200, test::game_backend::capability_body("alex")));
  script("wait done\nexit 0\n");
  EXPECT_EQ(start_and_wait().state, GameState::kRunning);  // Latin case does not matter
  finish_game();
  EXPECT_EQ(start_and_wait().message,
            "Подтверждённое устройство принадлежит другому аккаунту. Войдите заново.");
}

TEST_F(LaunchTest, HideAfterLaunchIsPassedOnToTheJobsEnd) {
  settings_.hide_after_launch = true;
  settings_.diagnostics_enabled = false;
  save_settings();
  script("wait done\nexit 0\n");
  EXPECT_EQ(start_and_wait().state, GameState::kRunning);
  // The second value of the last job end carries the hide-after-launch flag.
  EXPECT_TRUE(job_ends_.back().second);
  finish_game();
  // Diagnostics off: no attempt, no event, and the game is told so.
  EXPECT_FALSE(runtime_->launch_attempt.get());
  EXPECT_FALSE(fs::exists(root_ / ".telemetry-outbox"));
  EXPECT_NE(game_output("args.json").find("-Dquelmarin.telemetry.disabled=true"),
            std::string::npos);
}

}  // namespace
}  // namespace qm::game
