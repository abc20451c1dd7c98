#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "device/credential.h"
#include "device/stored_device.h"
#include "game/job.h"
#include "game/lock.h"
#include "game/runtime.h"
#include "network/backend.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "settings/settings.h"
#include "tests/support/fake_system_info.h"
#include "tests/support/game_backend.h"
#include "tests/support/game_release.h"
#include "tests/support/memory_credential_store.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update/fake_release_backend.h"
#include "tests/support/wait.h"

namespace qm::game {

namespace fs = std::filesystem;
using test::wait_until;

inline const std::string kAccount = "steve_01";
inline const std::string kLibraryA = test::game_release::kLibraryA;
inline const std::string kGoodManifestName = test::game_release::kMainClass;

// A signed-in launcher with a test-signed release whose Java is the fake game, against the fake
// backend on loopback. Everything lives in a temporary folder; every game a test starts ends by
// its script (or, in a broken test, by itself).
class LaunchTest : public testing::Test {
 public:
  LaunchTest() {
    env_.set("XDG_DATA_HOME", home_.path());
    env_.set("HOME", home_.path());
    env_.set("LANG", "C.UTF-8");
    // Must not reach the game.
    env_.set("JAVA_TOOL_OPTIONS", "-javaagent:evil.jar");
    env_.set("CLASSPATH", "/tmp/evil");
    root_ = fs::path(home_.path()) / "Quelmarin";
    fs::create_directories(root_ / "fake-java" / "out");

    test::game_backend::serve(backend_.server(), kAccount);
    const std::string base = network::parse_backend_base(config().backend_base)->serialize();
    device::StoredDevice device{test::fake_backend::kDeviceId,
                                test::fake_backend::kDeviceCredential, base, false};
    credentials_.put(device::device_credential_target(base), *device::write_stored_device(device));

    runtime_->signed_in_account.replace(kAccount);
    services_.config = &backend_.config();
    services_.env = &env_;
    services_.system = &system_;
    services_.credentials = &credentials_;
    services_.data_root = [root = root_]() -> Result<fs::path> { return root; };
    // A game's end and the backend's answers always come: only a hung run waits out these.
    backend_.config().game_session_timeout = test::kPatience;
    services_.game_output_grace = test::kPatience;
    services_.lock_holder_grace = test::kPatience;
    services_.run_blocking = [this](std::function<void()> job) {
      std::lock_guard lock(mutex_);
      jobs_.emplace_back(std::move(job));
    };
    services_.on_job_end = [this](const GameStatus& status, bool hide) {
      std::lock_guard lock(mutex_);
      job_ends_.push_back({status, hide});
      job_cv_.notify_all();
    };
    settings_.memory_gb = 6;
    settings_.disabled_mods = {settings::OptionalMod::kIris};
    save_settings();
    publish(launch_manifest());
  }

  // Every process a test started runs from its folder, so each ends before the folder goes.
  ~LaunchTest() override {
    release_game();
    std::vector<std::thread> jobs;
    {
      std::lock_guard lock(mutex_);
      jobs = std::move(jobs_);
    }
    for (auto& job : jobs) job.join();
    // A game still running at this point failed its test. Its watcher reaps it and the lock
    // holder before the status leaves RUNNING.
    wait_until([&] { return runtime_->current_status->get().state != GameState::kRunning; },
               test::kPatience);
    for (const platform::ProcessHandle& child : children_) {
      (void)platform::wait_for_exit(child, test::kPatience);
    }
  }

  const Config& config() const { return backend_.config(); }

  void save_settings() { ASSERT_TRUE(settings::save_settings(settings_, {env_, system_})); }

  static std::string fake_java() { return test::read_test_file(QM_FAKE_JAVA); }

  nlohmann::ordered_json launch_manifest() const { return test::game_release::launch_manifest(); }

  void publish(const nlohmann::ordered_json& manifest, std::uint64_t sequence = 1) {
    backend_.publish(test::game_release::files(manifest, fake_java()), sequence,
                     "alpha-" + std::to_string(sequence));
  }

  void script(const std::string& text) { test::write_test_file(root_ / "fake-java/script", text); }
  // Lets a game waiting on "wait done" go on.
  void release_game() { test::write_test_file(root_ / "fake-java/done", ""); }
  // Lets the game go on and waits for its end; the flag is taken back, so the next game waits
  // again. The final status.
  GameStatus finish_game() {
    release_game();
    const GameStatus ended = wait_for_end();
    fs::remove(root_ / "fake-java/done");
    return ended;
  }
  // Watches the child a "linger" line starts, so the test's end waits for it; call it before the
  // child is let go.
  void watch_lingering_child() {
    ASSERT_TRUE(wait_until([&] { return has_game_output("child"); }, test::kPatience));
    auto child = platform::open_process(std::stoi(game_output("child")));
    ASSERT_TRUE(child) << describe(child.error());
    children_.push_back(std::move(*child));
  }
  std::string game_output(const std::string& name) {
    return test::read_test_file(root_ / "fake-java/out" / name);
  }
  bool has_game_output(const std::string& name) {
    return fs::exists(root_ / "fake-java/out" / name);
  }

  // Starts the game and waits for the job's end; the final status of the job. The job reports
  // the status of its last moment, so a game the test expects "RUNNING" there must wait for
  // "done": one that ends at once may already be over when the job ends.
  GameStatus start_and_wait() {
    std::size_t ends_before = 0;
    {
      std::lock_guard lock(mutex_);
      ends_before = job_ends_.size();
    }
    auto started = game_start(runtime_, services_);
    EXPECT_TRUE(started) << started.error();
    if (!started) return runtime_->current_status->get();
    EXPECT_EQ(started->state, GameState::kStarting);
    std::unique_lock lock(mutex_);
    const bool ended =
        job_cv_.wait_for(lock, test::kPatience, [&] { return job_ends_.size() > ends_before; });
    EXPECT_TRUE(ended);
    if (!ended) return GameStatus{};
    const GameStatus& status = job_ends_.back().first;
    // Shown with a failing test's output: the text says why a launch did not run.
    std::cout << "job ended: " << to_string(status.state) << " " << status.message << "\n";
    return status;
  }

  GameStatus wait_for_end() {
    EXPECT_TRUE(wait_until([&] {
      auto state = runtime_->current_status->get().state;
      return state == GameState::kStopped || state == GameState::kFailed;
    }));
    return runtime_->current_status->get();
  }

  bool lock_is_free() { return open_game_lock(root_).has_value(); }

  // Event types in the outbox (events of one millisecond have no order among them); an event
  // still being written (its temporary file) is not one yet.
  std::vector<std::string> telemetry_events() {
    std::vector<std::string> types;
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root_ / ".telemetry-outbox", error)) {
      if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      auto envelope = nlohmann::json::parse(test::read_test_file(file));
      types.push_back(envelope["event"]["type"].get<std::string>() + ":" +
                      envelope["event"]["code"].get<std::string>());
    }
    return types;
  }

  std::vector<test::RecordedRequest> requests_to(const std::string& path) {
    return backend_.server().requests_to(path);
  }

  test::TempDir home_;
  fs::path root_;
  platform::MapEnvironment env_;
  test::FakeSystemInfo system_{std::uint64_t{16} << 30};
  test::FakeReleaseBackend backend_;
  test::MemoryCredentialStore credentials_;
  settings::Settings settings_ = settings::default_settings();
  std::shared_ptr<GameRuntime> runtime_ = std::make_shared<GameRuntime>();
  GameServices services_;

  std::mutex mutex_;
  std::condition_variable job_cv_;
  std::vector<std::thread> jobs_;
  std::vector<std::pair<GameStatus, bool>> job_ends_;
  std::vector<platform::ProcessHandle> children_;
};

}  // namespace qm::game
