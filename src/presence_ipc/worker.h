#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "game/status.h"
#include "presence_ipc/activity.h"
#include "presence_ipc/client.h"
#include "update/base/status.h"

namespace qm::presence_ipc {

// A pause that a wake-up ends early; a wake-up that comes while nobody pauses ends the next pause
// at once.
class Parker {
 public:
  void park_for(std::chrono::milliseconds timeout);
  void unpark();

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool token_ = false;
};

struct PresenceTimings {
  std::chrono::milliseconds pause{5000};      // between passes while presence is on
  std::chrono::milliseconds off_pause{3000};  // while it is off
  std::chrono::milliseconds transfer_deadline = kTransferDeadline;
};

// What the worker reads. Every function is called on the worker's thread and must not touch the
// window toolkit.
struct PresenceContext {
  std::string client_id;
  std::string button_url;
  std::uint32_t pid = 0;  // this process
  std::vector<std::string> socket_paths;
  std::function<Result<std::filesystem::path>()> data_root;
  std::function<game::GameStatus()> game_status;
  std::function<update::UpdateStatus()> update_status;
  std::function<std::optional<PlayerCounts>()> player_counts;
  // False once the application's window is gone; the worker then clears and ends.
  std::function<bool()> window_alive;
  const Clock* clock = &system_clock();
  PresenceTimings timings;
};

// The worker's own state between passes.
struct PresenceState {
  std::optional<PresenceClient> client;
  std::optional<Position> position;
  std::int64_t position_start = 0;  // Unix seconds
  std::optional<LastSent> last_sent;
};

PresenceState initial_presence_state(const PresenceContext& context);

// One pass; the pause before the next one, or nothing when the window is gone and the worker is
// done (its activity cleared and its socket closed).
std::optional<std::chrono::milliseconds> presence_pass(PresenceState& state,
                                                       const PresenceContext& context);

// The thread body: passes and pauses on `parker` until the window is gone.
void presence_worker(const PresenceContext& context, Parker& parker);

// Starts the detached thread "Discord presence" once; its parker goes into the process-wide slot
// that `wake_presence_thread` uses. A thread that cannot be started leaves the launcher without
// presence, silently.
void start_presence_thread(PresenceContext context);

// Ends the presence thread's current or next pause; nothing before the thread has started.
void wake_presence_thread();

}  // namespace qm::presence_ipc
