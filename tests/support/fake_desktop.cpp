/*
 * Stands in for a desktop session on the session bus: a tray watcher and a notification server. It
 * runs them on its own thread with a private GLib main context and a private connection. Method
 * calls and property reads arrive through a shared vtable and are recorded under `mutex_`. Tests
 * read those records through copying accessors or wait on them with `wait_until`. The constructor
 * returns only once the loop is running and every requested name is owned. The destructor quits
 * that loop and joins the thread.
 */
#include "tests/support/fake_desktop.h"

#include "tests/support/wait.h"

namespace qm::test {
namespace {

constexpr char kWatcherXml[] = R"XML(
<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
</interface></node>)XML";

constexpr char kNotificationsXml[] = R"XML(
<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
    <arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
</interface></node>)XML";

// Sends every method call to the FakeDesktop given as user data when the object was registered.
void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
             gpointer self) {
  static_cast<FakeDesktop*>(self)->handle(interface, method, parameters, invocation);
}

// Property reads go to `property`, which returns null for a name it does not know.
GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                 GError**, gpointer self) {
  return static_cast<FakeDesktop*>(self)->property(name);
}

// No set handler, so the exported properties can only be read.
const GDBusInterfaceVTable kVTable = {on_call, on_get, nullptr, {}};

// Reports each owned name to the desktop; the constructor waits for one per requested interface.
void on_acquired(GDBusConnection*, const gchar*, gpointer self) {
  static_cast<FakeDesktop*>(self)->acquired();
}

// Only the first interface in the XML is registered, on `path`, with this desktop as user data for
// the callbacks.
void export_interface(GDBusConnection* bus, const char* xml, const char* path, gpointer self) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  g_dbus_connection_register_object(bus, path, node->interfaces[0], &kVTable, self, nullptr,
                                    nullptr);
  g_dbus_node_info_unref(node);
}

}  // namespace

// The host counts as registered unless the tray is of kind kNoHost.
FakeDesktop::FakeDesktop(bool with_watcher, bool with_notifications, Tray tray)
    : tray_(tray), host_registered_(tray != Tray::kNoHost) {
  // 0, 1 or 2 names to wait for; with neither interface requested, only the running loop is
  // awaited.
  int expected = (with_watcher ? 1 : 0) + (with_notifications ? 1 : 0);
  thread_ = std::thread(
      [this, with_watcher, with_notifications] { run(with_watcher, with_notifications); });
  // Its loop must run before the destructor may quit it: a quit that came first would be lost
  // and the join would never return. A desktop with no name to own waits for that alone.
  wait_until([&] { return running_ && names_acquired_ >= expected; });
}

FakeDesktop::~FakeDesktop() {
  // The constructor waited for the loop to run, so `loop_` is set by the time this runs.
  if (loop_) g_main_loop_quit(loop_);
  thread_.join();
}

void FakeDesktop::run(bool with_watcher, bool with_notifications) {
  context_ = g_main_context_new();
  // Made the thread default so that the connection, its callbacks and the name ownerships all
  // dispatch on this loop.
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  // A connection of its own, closed with this desktop: the shared one would keep its names and
  // objects for the next desktop of the same test.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // Authenticates as a client and registers with the message bus, so the connection can own names.
  bus_ = g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  if (with_watcher) {
    export_interface(bus_, kWatcherXml, "/StatusNotifierWatcher", this);
    // Only acquisition is reported; with no handler for a lost name, losing it goes unnoticed.
    g_bus_own_name_on_connection(bus_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                                 on_acquired, nullptr, this, nullptr);
  }
  if (with_notifications) {
    export_interface(bus_, kNotificationsXml, "/org/freedesktop/Notifications", this);
    g_bus_own_name_on_connection(bus_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                 on_acquired, nullptr, this, nullptr);
  }
  // An idle source runs only inside the loop (an invoke would run at once, before it).
  GSource* running = g_idle_source_new();
  // Runs `started` once on the first loop iteration and then removes itself.
  g_source_set_callback(
      running,
      [](gpointer self) {
        static_cast<FakeDesktop*>(self)->started();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(running, context_);
  g_source_unref(running);
  g_main_loop_run(loop_);
  // Runs after the loop quits; closing the connection ends its ownership of the names and objects.
  g_dbus_connection_close_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
  g_main_context_pop_thread_default(context_);
}

void FakeDesktop::handle(const char*, const char* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation) {
  std::string name = method;
  std::lock_guard lock(mutex_);
  if (name == "RegisterStatusNotifierItem") {
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    items_.push_back(service);
    // The service is recorded even when the call is refused, so tests can see the attempt.
    if (tray_ == Tray::kRefusesItems) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "no room for items");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "Notify") {
    Notification n;
    const gchar *app, *icon, *summary, *body;
    // The actions array and hints dictionary are skipped by passing null for them.
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &n.replaces_id, &icon, &summary, &body,
                  nullptr, nullptr, &n.expire_timeout);
    n.app_name = app;
    n.icon = icon;
    n.summary = summary;
    n.body = body;
    // A new notification gets the next count, so the third new one gets id 3. A replacement keeps
    // the id it names but is still appended as its own entry.
    n.id = n.replaces_id ? n.replaces_id : static_cast<std::uint32_t>(notifications_.size() + 1);
    n.received = std::chrono::steady_clock::now();
    notifications_.push_back(n);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", n.id));
  } else if (name == "CloseNotification") {
    std::uint32_t id = 0;
    g_variant_get(parameters, "(u)", &id);
    closed_.push_back({id, std::chrono::steady_clock::now()});
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "GetCapabilities") {
    // Reports no capabilities at all.
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@as)", g_variant_new_strv(nullptr, 0)));
  } else {
    // Other methods, such as registering a host, are acknowledged with an empty reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

GVariant* FakeDesktop::property(const char* name) {
  std::lock_guard lock(mutex_);
  const std::string_view n = name;
  if (n == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(host_registered_);
  if (n == "ProtocolVersion") return g_variant_new_int32(0);
  if (n == "RegisteredStatusNotifierItems") {
    std::vector<const gchar*> names;
    for (const std::string& item : items_) names.push_back(item.c_str());
    // g_variant_new_strv copies the strings, so the pointers into `items_` only need to live until
    // it returns, while the lock is still held.
    return g_variant_new_strv(names.data(), static_cast<gssize>(names.size()));
  }
  return nullptr;
}

void FakeDesktop::set_host_registered(bool registered) {
  {
    std::lock_guard lock(mutex_);
    host_registered_ = registered;
  }
  // A null destination broadcasts the signal to every listener.
  g_dbus_connection_emit_signal(
      bus_, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
      registered ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered", nullptr,
      nullptr);
  // Flushing makes the signal leave before this returns, so a test can wait for its effect at
  // once.
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

std::vector<std::string> FakeDesktop::registered_items() {
  std::lock_guard lock(mutex_);
  return items_;
}

std::vector<FakeDesktop::Notification> FakeDesktop::notifications() {
  std::lock_guard lock(mutex_);
  return notifications_;
}

std::vector<FakeDesktop::Closing> FakeDesktop::closed() {
  std::lock_guard lock(mutex_);
  return closed_;
}

bool FakeDesktop::wait_until(const std::function<bool()>& ready,
                             std::chrono::milliseconds patience) {
  // Evaluates the predicate under `mutex_`, so it may read the recorded fields directly; it is
  // checked every 20 ms until `patience` runs out.
  return test::wait_until(
      [&] {
        std::lock_guard lock(mutex_);
        return ready();
      },
      patience, 20ms);
}

GVariant* FakeDesktop::call(const std::string& service, const char* path, const char* interface,
                            const char* method, GVariant* parameters) {
  // A blocking call with a timeout of `kPatience`; it returns null on failure, and the caller owns
  // any reply.
  return g_dbus_connection_call_sync(
      bus_, service.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
      static_cast<gint>(std::chrono::milliseconds(kPatience).count()), nullptr, nullptr);
}

GVariant* FakeDesktop::get_property(const std::string& service, const char* path,
                                    const char* interface, const char* name) {
  // Reads the property through the standard Properties interface; the reply wraps the value in a
  // variant.
  GVariant* reply = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", interface, name));
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  // Unwraps the reply's single variant; the caller owns the returned value.
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

}  // namespace qm::test
