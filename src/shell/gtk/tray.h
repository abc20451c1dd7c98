#pragma once

#include <gio/gio.h>

#include <atomic>
#include <functional>
#include <string>

#include "common/result.h"
#include "shell/api/shell.h"

namespace qm::shell::gtk {

// The tray icon as a StatusNotifierItem with a com.canonical.dbusmenu menu on the session bus.
// It registers with the StatusNotifierWatcher whenever one appears; with none on the bus (no tray
// host) the launcher runs on, and `host_present` tells the window to minimise instead of hiding.
class Tray {
 public:
  struct Callbacks {
    std::function<void(std::string_view item_id)> on_menu;
    std::function<void(TrayIconEvent)> on_icon;
  };

  Result<void> start(const TraySpec& spec, Callbacks callbacks);
  bool host_present() const { return host_present_.load(); }

  // D-Bus plumbing; public for the C callbacks.
  GVariant* property(const char* interface, const char* name);
  void method(const char* interface, const char* name, GVariant* parameters,
              GDBusMethodInvocation* invocation);
  void on_watcher(bool present);

 private:
  GVariant* layout() const;
  void register_with_watcher();

  TraySpec spec_;
  Callbacks callbacks_;
  GDBusConnection* bus_ = nullptr;
  std::string bus_name_;
  GVariant* pixmap_ = nullptr;  // a(iiay), owned
  std::atomic<bool> host_present_{false};
  guint revision_ = 1;
};

}  // namespace qm::shell::gtk
