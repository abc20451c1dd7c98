#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/wait.h"

namespace qm::test {

using namespace std::chrono_literals;

// The desktop's side of the session bus, faked: a StatusNotifierWatcher (the tray host) and a
// notification server that record what the launcher asks of them. Runs its own main loop.
class FakeDesktop {
 public:
  struct Notification {
    std::string app_name;
    std::uint32_t replaces_id = 0;
    std::string icon;
    std::string summary;
    std::string body;
    std::int32_t expire_timeout = 0;
    std::uint32_t id = 0;
    std::chrono::steady_clock::time_point received;
  };

  struct Closing {
    std::uint32_t id = 0;
    std::chrono::steady_clock::time_point received;
  };

  // What the watcher says of tray hosts and of the items that register with it.
  enum class Tray {
    kHost,          // a host is registered; items are taken
    kNoHost,        // a watcher without any host: nothing would show an icon
    kRefusesItems,  // a host is registered, but registering an item fails
  };

  FakeDesktop(bool with_watcher, bool with_notifications, Tray tray = Tray::kHost);
  ~FakeDesktop();

  std::vector<std::string> registered_items();
  // The same, for use inside wait_until (which holds the lock).
  const std::vector<std::string>& registered_items_locked() const { return items_; }
  std::vector<Notification> notifications();
  std::vector<Closing> closed();

  // A tray host registers with the watcher or goes away, as the watcher announces it.
  void set_host_registered(bool registered);

  // Waits until `ready` holds (checked under the recorder's lock).
  bool wait_until(const std::function<bool()>& ready,
                  std::chrono::milliseconds patience = kPatience);

  // Calls `method` on the object at `path` of the bus name `service`; the reply, or nullptr (also
  // when none came within kPatience). The call goes over the desktop's own connection, after
  // whatever the desktop sent before it: a launcher that answers a call of its main loop has
  // handled the replies it had been sent.
  GVariant* call(const std::string& service, const char* path, const char* interface,
                 const char* method, GVariant* parameters);
  GVariant* get_property(const std::string& service, const char* path, const char* interface,
                         const char* name);

  // D-Bus plumbing; public for the C callbacks.
  void handle(const char* interface, const char* method, GVariant* parameters,
              GDBusMethodInvocation* invocation);
  GVariant* property(const char* name);
  void acquired() {
    std::lock_guard lock(mutex_);
    ++names_acquired_;
  }
  void started() {
    std::lock_guard lock(mutex_);
    running_ = true;
  }

 private:
  void run(bool with_watcher, bool with_notifications);

  std::mutex mutex_;
  std::vector<std::string> items_;
  std::vector<Notification> notifications_;
  std::vector<Closing> closed_;
  int names_acquired_ = 0;
  bool running_ = false;  // the loop runs: it can be quit
  Tray tray_ = Tray::kHost;
  bool host_registered_ = true;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::thread thread_;
};

}  // namespace qm::test
