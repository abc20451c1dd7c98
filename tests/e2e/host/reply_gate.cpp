/*
 * Blocks the page's replies by command name. hold and release edit a set guarded by a mutex, and
 * pass waits on the condition variable until its name leaves the set or close sets the flag.
 * command_of reads the name from a bridge message.
 */
#include "tests/e2e/host/reply_gate.h"

#include <nlohmann/json.hpp>

namespace qm::e2e {

void ReplyGate::hold(const std::string& command) {
  std::lock_guard lock(mutex_);
  held_.insert(command);
}

void ReplyGate::release(const std::string& command) {
  {
    std::lock_guard lock(mutex_);
    held_.erase(command);
  }
  cv_.notify_all();
}

void ReplyGate::pass(std::string_view command) {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return closed_ || !held_.contains(command); });
}

void ReplyGate::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  cv_.notify_all();
}

std::string command_of(std::string_view message) {
  const nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
  // Parsing with exceptions off turns bad text into a discarded value, which is no object, so
  // malformed messages also yield "".
  if (!parsed.is_object() || parsed.value("kind", nlohmann::json()) != "cmd") return "";
  const auto name = parsed.find("name");
  return name != parsed.end() && name->is_string() ? name->get<std::string>() : "";
}

}  // namespace qm::e2e
