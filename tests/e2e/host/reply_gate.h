#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace qm::e2e {

// Holds the page's replies to chosen bridge commands, so a test can see a screen while its data is
// still on the way: after `hold("launcher_news")` every reply to that command waits in `pass` until
// `release("launcher_news")` (the core has already answered; only the page does not hear it yet).
class ReplyGate {
 public:
  void hold(const std::string& command);
  void release(const std::string& command);
  // Returns once replies to `command` are not held (at once when they never were), or when the
  // gate closes.
  void pass(std::string_view command);
  // Lets every waiting reply go, for good: the server is stopping.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::set<std::string, std::less<>> held_;
  bool closed_ = false;
};

// The command a bridge message names, or "" when it names none (or is no command).
std::string command_of(std::string_view message);

}  // namespace qm::e2e
