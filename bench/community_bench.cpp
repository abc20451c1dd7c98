// The community services' recurring costs: the presence thread's idle pass while Discord is not
// running (every 5 s for the launcher's life: two preference reads, the status snapshots and up
// to thirty socket connects), and the server-list ping against a local server that holds its pong
// for a known time (the reported ping must track that delay, since the player sees it); and the
// news command against a closed port, the asynchronous command bench/shell-bridge times; and
// recording one telemetry event (on the main thread inside the launch and survey commands) into
// an empty outbox and beside 100,000 leftover temporary files, which must cost about the same.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "news/news.h"
#include "presence_ipc/socket_paths.h"
#include "presence_ipc/worker.h"
#include "server_status/ping.h"
#include "telemetry/launch_attempt.h"
#include "tests/support/fake_game_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_config.h"
#include "tests/support/tls_test_ca.h"

namespace {

using namespace std::chrono_literals;

void BM_PresenceIdlePassWithoutDiscord(benchmark::State& state) {
  qm::test::TempDir root;
  qm::test::TempDir sockets;
  qm::presence_ipc::PresenceContext context;
  context.client_id = "1310211428915372123";
  context.socket_paths = qm::presence_ipc::discord_socket_paths(qm::platform::MapEnvironment(
      std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", sockets.path()}}));
  context.data_root = [&]() -> qm::Result<std::filesystem::path> {
    return std::filesystem::path(root.path());
  };
  context.game_status = [] { return qm::game::GameStatus{}; };
  context.update_status = [] { return qm::update::UpdateStatus{}; };
  context.player_counts = [] { return std::optional<qm::server_status::PlayerCounts>(); };
  context.window_alive = [] { return true; };
  qm::presence_ipc::PresenceState presence = qm::presence_ipc::initial_presence_state(context);
  for (auto _ : state) {
    benchmark::DoNotOptimize(qm::presence_ipc::presence_pass(presence, context));
  }
}
BENCHMARK(BM_PresenceIdlePassWithoutDiscord);

void BM_RecordEventBesideLeftovers(benchmark::State& state) {
  namespace fs = std::filesystem;
  qm::test::TempDir root;
  const fs::path outbox = fs::path(root.path()) / ".telemetry-outbox";
  fs::create_directories(outbox);
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    const fs::path path = outbox / ("left-" + std::to_string(i) + ".tmp");
    qm::test::write_test_file(path, "{");
    fs::last_write_time(path, old);
  }
  qm::telemetry::TelemetryContext context;
  context.data_root = [&]() -> qm::Result<fs::path> { return fs::path(root.path()); };
  context.version = "0.1.23";
  const qm::telemetry::LaunchAttempt attempt{"3f1c6b1e-0000-4000-8000-000000000001", "device-1",
                                             std::chrono::steady_clock::now()};
  for (auto _ : state) qm::telemetry::record_event(context, attempt, "AUTH_READY", "OK", 0);
}
// 200 events: the empty outbox takes every one of them; beside the leftovers each event removes
// a few, and once the folder is full is dropped at the limit. 1,000 and 100,000 leftovers must
// cost the same.
BENCHMARK(BM_RecordEventBesideLeftovers)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// The body of the asynchronous command in bench/shell-bridge's round trip: its backend address
// is a closed loopback port, so each call makes one refused connection and answers "news
// unavailable". The bridge's own hand-over is that round trip less this and the bare one.
void BM_NewsAgainstAClosedPort(benchmark::State& state) {
  const qm::Config config = qm::test::make_config("http://127.0.0.1:9/");
  for (auto _ : state) {
    auto news = qm::news::launcher_news(config);
    if (news) {
      state.SkipWithError("port 9 answered");
      return;
    }
    benchmark::DoNotOptimize(news);
  }
}
BENCHMARK(BM_NewsAgainstAClosedPort)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PingAgainstAHeldPong(benchmark::State& state) {
  qm::test::TestCa ca;
  auto trust = *qm::server_status::TrustStore::from_pem(ca.certificate_pem());
  qm::test::GameServerScript script{qm::test::status_frame(R"({"players":{"online":3,"max":20}})")};
  script.pong_delay = std::chrono::milliseconds(state.range(0));
  qm::test::FakeGameServer server(ca.issue({"localhost"}, {"127.0.0.1"}), script);
  double reported = 0;
  for (auto _ : state) {
    auto result = qm::server_status::ping_game_server("localhost", server.port(), *trust);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    reported += static_cast<double>(result->ping_ms);
  }
  state.counters["reported_ms"] = benchmark::Counter(reported, benchmark::Counter::kAvgIterations);
  state.counters["held_ms"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PingAgainstAHeldPong)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
