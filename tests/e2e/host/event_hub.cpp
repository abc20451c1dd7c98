/*
 * Keeps every published event as a ready Server-Sent Event frame in one append-only list under a
 * mutex, and wakes all waiting readers on each change. Each stream keeps its own cursor into that
 * list, so readers never take frames from one another, and a closed hub ends every wait.
 */
#include "tests/e2e/host/event_hub.h"

#include <nlohmann/json.hpp>

namespace qm::e2e {

void EventHub::publish(std::string_view event, const std::string& payload_json) {
  // The payload travels as JSON text inside the frame, as the web view's delivery passes it.
  nlohmann::json data = {{"event", std::string(event)}, {"payload", payload_json}};
  std::string frame =
      "data: " + data.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + "\n\n";
  {
    std::lock_guard lock(mutex_);
    frames_.push_back(std::move(frame));
  }
  cv_.notify_all();
}

std::size_t EventHub::size() const {
  std::lock_guard lock(mutex_);
  return frames_.size();
}

bool EventHub::next(std::size_t& cursor, std::string& frame, std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  // Once the hub is closed this returns false even for frames the cursor has not reached yet.
  cv_.wait_for(lock, patience, [&] { return closed_ || cursor < frames_.size(); });
  if (closed_ || cursor >= frames_.size()) return false;
  frame = frames_[cursor++];
  return true;
}

void EventHub::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  cv_.notify_all();
}

bool EventHub::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace qm::e2e
