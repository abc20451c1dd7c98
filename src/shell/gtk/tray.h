#pragma once

#include <gio/gio.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/api/shell.h"
#include "shell/gtk/owned.h"

namespace qm::shell::gtk {

// The tray icon as a StatusNotifierItem with a com.canonical.dbusmenu menu on the session bus.
// It registers with the StatusNotifierWatcher whenever one appears. The icon is visible only when
// the watcher took the registration and a tray host is registered with it: a watcher alone (a
// desktop service without any panel showing icons) draws nothing. Without both the launcher runs
// on, and `host_present` tells the window to minimise instead of hiding.
class Tray {
 public:
  struct Callbacks {
    std::function<void(std::string_view item_id)> on_menu;
    std::function<void(TrayIconEvent)> on_icon;
    // Main thread; called whenever `host_present` changes.
    std::function<void(bool present)> on_host_changed;
  };

  Result<void> start(const TrayOptions& options, Callbacks callbacks);
  bool host_present() const { return host_present_.load(); }

  // D-Bus plumbing; public for the C callbacks.
  GVariant* property(const char* interface, const char* name);
  void method(const char* interface, const char* name, GVariant* parameters,
              GDBusMethodInvocation* invocation);
  void on_watcher(bool present);
  void on_registered(bool accepted);
  void on_host_registered(bool registered);
  void read_host_registered();
  guint watcher_generation() const { return watcher_generation_; }

 private:
  GVariant* layout() const;
  // The menu item of a dbusmenu id (1-based), or null when there is none.
  const TrayMenuItem* item_at(gint32 id) const;
  // One handler per D-Bus method; each answers the invocation exactly once.
  void item_method(std::string_view name, GDBusMethodInvocation* invocation);
  void get_layout(GVariant* parameters, GDBusMethodInvocation* invocation);
  void get_group_properties(GVariant* parameters, GDBusMethodInvocation* invocation);
  void get_menu_property(GVariant* parameters, GDBusMethodInvocation* invocation);
  void menu_event(GVariant* parameters, GDBusMethodInvocation* invocation);
  void menu_event_group(GVariant* parameters, GDBusMethodInvocation* invocation);
  void about_to_show(GVariant* parameters, GDBusMethodInvocation* invocation);
  void about_to_show_group(GVariant* parameters, GDBusMethodInvocation* invocation);
  void register_with_watcher();
  void update_presence();

  TrayOptions options_;
  Callbacks callbacks_;
  Owned<GDBusConnection> bus_;
  std::string bus_name_;
  OwnedVariant pixmap_;  // a(iiay)
  bool watcher_present_ = false;
  bool item_registered_ = false;
  bool host_registered_ = false;
  // Bumped whenever the watcher comes or goes, so an answer meant for an earlier one is dropped.
  guint watcher_generation_ = 0;
  std::atomic<bool> host_present_{false};
  guint revision_ = 1;
};

}  // namespace qm::shell::gtk
