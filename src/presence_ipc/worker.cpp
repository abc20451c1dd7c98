#include "presence_ipc/worker.h"

#include <atomic>
#include <exception>
#include <thread>

#include "platform/thread_name.h"
#include "presence_ipc/preference.h"

namespace qm::presence_ipc {
namespace {

// The presence thread's parker, set once by the thread itself and never destroyed.
std::atomic<Parker*> presence_parker{nullptr};

std::int64_t now_seconds(const Clock& clock) {
  const std::int64_t ms = clock.now_unix_ms();
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

bool preference_on(const PresenceContext& context) {
  Result<bool> enabled = discord_presence_enabled(context.data_root());
  return enabled && *enabled;
}

// Clears the activity when a client is held (the outcome does not matter) and drops the client,
// which closes its socket.
void drop_client(PresenceState& state, bool clear_first) {
  if (state.client && clear_first) (void)clear_activity(*state.client);
  state.client.reset();
}

}  // namespace

void Parker::park_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  woken_.wait_for(lock, timeout, [this] { return token_; });
  token_ = false;
}

void Parker::unpark() {
  {
    std::lock_guard lock(mutex_);
    token_ = true;
  }
  woken_.notify_all();
}

PresenceState initial_presence_state(const PresenceContext& context) {
  PresenceState state;
  state.position_start = now_seconds(*context.clock);
  return state;
}

std::optional<std::chrono::milliseconds> presence_pass(PresenceState& state,
                                                       const PresenceContext& context) {
  const Clock& clock = *context.clock;
  if (!context.window_alive()) {
    drop_client(state, /*clear_first=*/true);
    return std::nullopt;
  }
  if (!preference_on(context)) {
    drop_client(state, /*clear_first=*/true);
    state.position.reset();
    state.last_sent.reset();
    return context.timings.off_pause;
  }

  const game::GameStatus game = context.game_status();
  const update::UpdateStatus update = context.update_status();
  const Position position = decide_position(game, update, [&](std::uint32_t pid) {
    return game_on_server(context.data_root(), pid, clock.now_unix_ms());
  });
  if (!state.position || *state.position != position) {
    state.position = position;
    state.position_start = now_seconds(clock);
  }

  if (!state.client) {
    PresenceClient client{{}, context.client_id, context.pid, context.timings.transfer_deadline};
    if (connect_presence(client, context.socket_paths)) state.client = std::move(client);
  }
  // Switched off while connecting: the next pass clears at once.
  if (!preference_on(context)) return std::chrono::milliseconds(0);
  if (!state.client) return context.timings.pause;

  const std::optional<PlayerCounts> counts = context.player_counts();
  if (!should_send(state.last_sent, position, state.position_start, counts,
                   clock.monotonic_now())) {
    return context.timings.pause;
  }
  const nlohmann::json activity =
      build_activity(position, state.position_start, counts, context.button_url);
  bool sent = false;
  if (set_activity(*state.client, activity)) {
    Result<IpcFrame> reply = read_frame(*state.client);
    if (reply && reply->opcode == kOpFrame) {
      const nlohmann::json& payload = reply->payload;
      auto evt = payload.is_object() ? payload.find("evt") : payload.end();
      sent = !(payload.is_object() && evt != payload.end() && *evt == "ERROR");
    }
  }
  if (sent) {
    state.last_sent = LastSent{position, state.position_start, counts, clock.monotonic_now()};
  } else {
    // Reconnect on the next pass and send at once.
    drop_client(state, /*clear_first=*/false);
    state.last_sent.reset();
  }
  return context.timings.pause;
}

void presence_worker(const PresenceContext& context, Parker& parker) {
  PresenceState state = initial_presence_state(context);
  while (true) {
    std::optional<std::chrono::milliseconds> pause;
    try {
      pause = presence_pass(state, context);
    } catch (const std::exception&) {
      // A broken pass drops the connection and tries again later, like any other failure.
      state.client.reset();
      state.last_sent.reset();
      pause = context.timings.pause;
    }
    if (!pause) return;
    if (pause->count() > 0) parker.park_for(*pause);
  }
}

void start_presence_thread(PresenceContext context) {
  try {
    std::thread([context = std::move(context)]() mutable {
      platform::name_current_thread("Discord presence");
      // Never destroyed: save_discord_presence may wake it at any time, even as the process ends.
      Parker* parker = new Parker();
      Parker* expected = nullptr;
      if (!presence_parker.compare_exchange_strong(expected, parker)) {
        delete parker;
        return;  // a presence thread already runs
      }
      presence_worker(context, *parker);
    }).detach();
  } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch): presence is optional
    // No thread: the launcher runs without presence.
  }
}

void wake_presence_thread() {
  if (Parker* parker = presence_parker.load()) parker->unpark();
}

}  // namespace qm::presence_ipc
