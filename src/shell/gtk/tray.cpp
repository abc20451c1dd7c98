/*
 * Publishes the tray icon on the session bus: `start` decodes the PNG once, registers a
 * StatusNotifierItem object and a dbusmenu object that share one vtable, owns a per-process name
 * and watches the StatusNotifierWatcher. A watcher arriving starts a registration call; an
 * accepted registration, or a host signal, starts a read of IsStatusNotifierHostRegistered. Each
 * answer goes through `on_registered` or `on_host_registered` into `update_presence`. Answers
 * carry the watcher generation they were asked under, so one that outlived its watcher is dropped.
 * The menu is flat: option item i has dbusmenu id i + 1 under root 0.
 */
#include "shell/gtk/tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/gtk/messages.h"

namespace qm::shell::gtk {
namespace {

constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kWatcherInterface[] = "org.kde.StatusNotifierWatcher";

constexpr char kIntrospection[] = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/><arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/><arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/><arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/><arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/><arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/><arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/><arg name="removedProps" type="a(ias)"/>
    </signal>
  </interface>
</node>)XML";

// IconPixmap wants ARGB32 in network byte order.
OwnedVariant decode_pixmap(const std::vector<std::uint8_t>& png) {
  // The pixbuf is owned by the loader, so it stays valid only while `loader` lives, which covers
  // the `add_alpha` copy below.
  auto loader = adopt(gdk_pixbuf_loader_new());
  gboolean ok = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
  // Close runs even after a failed write, and either failure leaves `ok` false.
  ok = gdk_pixbuf_loader_close(loader.get(), nullptr) && ok;
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (!pixbuf) return nullptr;
  // Yields an owned copy with four bytes per pixel whether or not the source had alpha, so the
  // loop can always step by 4.
  auto rgba = adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  int width = gdk_pixbuf_get_width(rgba.get());
  int height = gdk_pixbuf_get_height(rgba.get());
  // The row stride may exceed width * 4, so rows are addressed by stride and columns by 4. A
  // 3-pixel row may span 12 bytes or more.
  int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
  std::vector<guchar> argb;
  argb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* p =
          pixels + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * 4;
      // Reorders each RGBA pixel into A, R, G, B bytes. For example, R=10 G=20 B=30 A=255 becomes
      // 255, 10, 20, 30.
      argb.insert(argb.end(), {p[3], p[0], p[1], p[2]});
    }
  }
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  // Builds an array with a single (width, height, bytes) entry. The fixed array copies `argb`, so
  // the vector may go away when the function returns.
  g_variant_builder_add_value(
      &builder,
      g_variant_new("(ii@ay)", width, height,
                    g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1)));
  // The builder's result is floating; sinking it gives `pixmap_` the one reference it owns.
  return OwnedVariant(g_variant_ref_sink(g_variant_builder_end(&builder)));
}

// GDBus property getter: the Tray pointer registered in `start` comes back as user data. The
// result of `property`, which is null for an unknown name, is passed through.
GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                       const gchar* name, GError**, gpointer user_data) {
  return static_cast<Tray*>(user_data)->property(interface, name);
}

// Method handler for both registered objects. The handler that `Tray::method` picks answers the
// invocation.
void call_method(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                 const gchar* name, GVariant* parameters, GDBusMethodInvocation* invocation,
                 gpointer user_data) {
  static_cast<Tray*>(user_data)->method(interface, name, parameters, invocation);
}

// No setter is given, which matches every property being declared read-only.
const GDBusInterfaceVTable kVTable = {call_method, get_property, nullptr, {}};

// Called by the name watch while the watcher name has an owner.
void watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer user_data) {
  static_cast<Tray*>(user_data)->on_watcher(true);
}

// Called when the watcher name has no owner.
void watcher_vanished(GDBusConnection*, const gchar*, gpointer user_data) {
  static_cast<Tray*>(user_data)->on_watcher(false);
}

// A tray host came or went: ask the watcher again, since others may still be registered.
void host_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant*, gpointer user_data) {
  static_cast<Tray*>(user_data)->read_host_registered();
}

// An answer of the watcher, for the watcher it was asked of.
struct WatcherAnswer {
  // Raw pointer; the Tray is expected to outlive the pending call.
  Tray* tray;
  // The value of `watcher_generation_` when the call was sent.
  guint generation;
};

}  // namespace

// Failing on an unreadable icon happens before any bus work, so a failed start leaves nothing
// registered.
Result<void> Tray::start(const TrayOptions& options, Callbacks callbacks) {
  options_ = options;
  callbacks_ = std::move(callbacks);
  pixmap_ = decode_pixmap(options.icon_png);
  if (!pixmap_) return fail(messages::kTrayIconUnreadable);

  // No session bus means no tray host either; the launcher still runs.
  bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  // Success with no bus: no watcher callback ever arrives, so `host_present` stays false.
  if (!bus_) return {};
  // `interfaces[0]` and `[1]` follow the XML order: the item interface first, then dbusmenu.
  const std::unique_ptr<GDBusNodeInfo, Unref<g_dbus_node_info_unref>> node(
      g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  g_dbus_connection_register_object(bus_.get(), kItemPath, node->interfaces[0], &kVTable, this,
                                    nullptr, nullptr);
  g_dbus_connection_register_object(bus_.get(), kMenuPath, node->interfaces[1], &kVTable, this,
                                    nullptr, nullptr);
  // Unique per process. For example, pid 4242 gives "org.kde.StatusNotifierItem-4242-1", the name
  // the watcher is told in `register_with_watcher`.
  bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
  g_bus_own_name_on_connection(bus_.get(), bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                               nullptr, nullptr, nullptr);
  // Both signals lead to the same reread, because the property answers for all hosts at once.
  for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
    // Any sender: a well-known name as sender only matches once the owner is known, and these
    // signals only make us ask the watcher again.
    g_dbus_connection_signal_subscribe(bus_.get(), nullptr, kWatcherInterface, signal, kWatcherPath,
                                       nullptr, G_DBUS_SIGNAL_FLAGS_NONE, host_signal, this,
                                       nullptr);
  }
  // `this` is passed with no destroy function, so both watcher callbacks reach the Tray directly.
  g_bus_watch_name_on_connection(bus_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                 watcher_appeared, watcher_vanished, this, nullptr);
  return {};
}

// The new generation invalidates every answer still in flight. Both flags reset because
// registration and host state belong to the previous watcher.
void Tray::on_watcher(bool present) {
  ++watcher_generation_;
  watcher_present_ = present;
  item_registered_ = false;
  host_registered_ = false;
  // Presence is updated first, so a vanished watcher reports false before anything else happens.
  update_presence();
  if (present) register_with_watcher();
}

// The reply type is left unchecked: any successful reply counts as accepted, and any error as
// refused.
void Tray::register_with_watcher() {
  g_dbus_connection_call(
      bus_.get(), kWatcherName, kWatcherPath, kWatcherInterface, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Taking the data here frees it on every exit from the lambda, including the
        // stale-generation return.
        std::unique_ptr<WatcherAnswer> pending = take_data<WatcherAnswer>(data);
        const OwnedVariant reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
        // Stale: the watcher changed after this call was sent, so its answer says nothing about
        // the current one.
        if (pending->generation != pending->tray->watcher_generation()) return;
        pending->tray->on_registered(reply != nullptr);
      },
      callback_data<WatcherAnswer>(this, watcher_generation_));
}

// The host flag is read only after the item is accepted, so presence cannot turn true before
// registration.
void Tray::on_registered(bool accepted) {
  item_registered_ = accepted;
  update_presence();
  if (accepted) read_host_registered();
}

// Also reached from host signals, which can arrive while no watcher exists; the guard skips the
// call then.
void Tray::read_host_registered() {
  if (!watcher_present_) return;
  g_dbus_connection_call(
      bus_.get(), kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<WatcherAnswer> pending = take_data<WatcherAnswer>(data);
        const OwnedVariant reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
        bool registered = false;
        if (reply) {
          GVariant* raw = nullptr;
          // The unpacked inner variant is a new reference, which `value` takes over.
          g_variant_get(reply.get(), "(v)", &raw);
          const OwnedVariant value(raw);
          // Any non-boolean value, or an error reply, counts as no host.
          registered = g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) &&
                       g_variant_get_boolean(value.get());
        }
        // The reply was released before this check, so a stale answer leaks nothing.
        if (pending->generation != pending->tray->watcher_generation()) return;
        pending->tray->on_host_registered(registered);
      },
      callback_data<WatcherAnswer>(this, watcher_generation_));
}

void Tray::on_host_registered(bool registered) {
  host_registered_ = registered;
  update_presence();
}

// All three must hold. Watcher up and registered but no host gives false, and the host arriving
// then flips it to true.
void Tray::update_presence() {
  const bool present = watcher_present_ && item_registered_ && host_registered_;
  // `exchange` returns the old value, so the callback fires only on a real change, not on every
  // recomputation.
  if (host_present_.exchange(present) == present) return;
  if (callbacks_.on_host_changed) callbacks_.on_host_changed(present);
}

// Returns a new floating value for GDBus to take, or null for a name this interface does not have.
GVariant* Tray::property(const char* interface, const char* name) {
  std::string_view n = name;
  // Both objects share the vtable, so the interface name decides which property set applies.
  if (std::string_view(interface) == "com.canonical.dbusmenu") {
    if (n == "Version") return g_variant_new_uint32(3);
    if (n == "TextDirection") return g_variant_new_string("ltr");
    if (n == "Status") return g_variant_new_string("normal");
    if (n == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    return nullptr;
  }
  if (n == "Category") return g_variant_new_string("ApplicationStatus");
  if (n == "Id") return g_variant_new_string(options_.id.c_str());
  if (n == "Title") return g_variant_new_string(options_.tooltip.c_str());
  if (n == "Status") return g_variant_new_string("Active");
  if (n == "WindowId") return g_variant_new_int32(0);
  // An empty icon name leaves hosts with `IconPixmap` as the only icon source.
  if (n == "IconName") return g_variant_new_string("");
  // A fresh reference; `pixmap_` keeps its own for later reads.
  if (n == "IconPixmap") return g_variant_ref(pixmap_.get());
  // Fields are the icon name, the icon pixmaps, the title and the description. Only the title is
  // filled, from the tooltip text.
  if (n == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "",
                         g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         options_.tooltip.c_str(), "");
  }
  // A left click activates; the menu is only for the right click.
  if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  // Points hosts to the dbusmenu object registered in `start`.
  if (n == "Menu") return g_variant_new_object_path(kMenuPath);
  return nullptr;
}

namespace {

// Null stands for root 0: the root only announces its children as a submenu. The result is
// floating and is meant to be consumed by an `@a{sv}` argument.
GVariant* item_properties(const TrayMenuItem* item) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  if (!item) {
    g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&props);
  }
  g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(item->text.c_str()));
  g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
  return g_variant_builder_end(&props);
}

}  // namespace

// Returns (revision, layout) as GetLayout's reply tuple. The parameters are ignored, so the whole
// one-level tree is always sent. For example, two items give root 0 with children 1 and 2, each
// with no children of its own.
GVariant* Tray::layout() const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  for (std::size_t i = 0; i < options_.items.size(); ++i) {
    GVariant* child = g_variant_new("(i@a{sv}@av)", static_cast<gint32>(i + 1),
                                    item_properties(&options_.items[i]),
                                    g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
    g_variant_builder_add(&children, "v", child);
  }
  return g_variant_new("(u(i@a{sv}@av))", revision_, 0, item_properties(nullptr),
                       g_variant_builder_end(&children));
}

const TrayMenuItem* Tray::item_at(gint32 id) const {
  // Rejects ids of 0 and below before the unsigned cast, and ids past the end. With two items, ids
  // 0, -1 and 3 all give null.
  if (id < 1 || static_cast<std::size_t>(id) > options_.items.size()) return nullptr;
  return &options_.items[static_cast<std::size_t>(id) - 1];
}

void Tray::method(const char* interface, const char* name, GVariant* parameters,
                  GDBusMethodInvocation* invocation) {
  std::string_view n = name;
  // Any other interface is dbusmenu, the only other one registered.
  if (std::string_view(interface) == "org.kde.StatusNotifierItem") {
    item_method(n, invocation);
    return;
  }
  using MenuMethod = void (Tray::*)(GVariant*, GDBusMethodInvocation*);
  // Static table of member pointers; the first name that matches wins.
  static constexpr std::pair<std::string_view, MenuMethod> kMenuMethods[] = {
      {"GetLayout", &Tray::get_layout},
      {"GetGroupProperties", &Tray::get_group_properties},
      {"GetProperty", &Tray::get_menu_property},
      {"Event", &Tray::menu_event},
      {"EventGroup", &Tray::menu_event_group},
      {"AboutToShow", &Tray::about_to_show},
      {"AboutToShowGroup", &Tray::about_to_show_group},
  };
  for (const auto& [method_name, handler] : kMenuMethods) {
    if (n == method_name) {
      (this->*handler)(parameters, invocation);
      return;
    }
  }
  // The method name is sent as the error message.
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                             name);
}

void Tray::item_method(std::string_view name, GDBusMethodInvocation* invocation) {
  // ContextMenu and Scroll reach here too and get only the empty reply.
  if (name == "Activate" && callbacks_.on_icon) callbacks_.on_icon(TrayIconEvent::kLeftUp);
  if (name == "SecondaryActivate" && callbacks_.on_icon) {
    callbacks_.on_icon(TrayIconEvent::kDoubleClick);
  }
  // A null value sends the empty reply that methods without out arguments expect.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void Tray::get_layout(GVariant*, GDBusMethodInvocation* invocation) {
  // `layout()` returns a floating tuple, which the invocation consumes.
  g_dbus_method_invocation_return_value(invocation, layout());
}

void Tray::get_group_properties(GVariant* parameters, GDBusMethodInvocation* invocation) {
  GVariantIter* raw = nullptr;
  // The property-name list is skipped, so every property is returned for each id.
  g_variant_get(parameters, "(aias)", &raw, nullptr);
  const OwnedIter ids(raw);
  GVariantBuilder result;
  g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
  gint32 id = 0;
  // An id without an item, the root 0 included, gets the root's properties rather than an error.
  while (g_variant_iter_next(ids.get(), "i", &id)) {
    g_variant_builder_add(&result, "(i@a{sv})", id, item_properties(item_at(id)));
  }
  // Passing the builder's address consumes the builder.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &result));
}

void Tray::get_menu_property(GVariant* parameters, GDBusMethodInvocation* invocation) {
  gint32 id = 0;
  const gchar* property_name = nullptr;
  // `&s` borrows the string from `parameters`, which stays valid for this call.
  g_variant_get(parameters, "(i&s)", &id, &property_name);
  const TrayMenuItem* item = item_at(id);
  // Only "label" of a real item is served; the root and any other property get an error.
  if (item && std::string_view(property_name) == "label") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(v)", g_variant_new_string(item->text.c_str())));
    return;
  }
  g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error",
                                             "no such property");
}

// Timestamp and data are skipped; only the id and event name matter.
void Tray::menu_event(GVariant* parameters, GDBusMethodInvocation* invocation) {
  gint32 id = 0;
  const gchar* event = nullptr;
  g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
  // The reply is sent before `on_menu` runs, so the caller is answered whatever the callback does.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  const TrayMenuItem* item = item_at(id);
  if (std::string_view(event) == "clicked" && item && callbacks_.on_menu) {
    // The callback receives the item's own string id, not the numeric dbusmenu id.
    callbacks_.on_menu(item->id);
  }
}

void Tray::menu_event_group(GVariant* parameters, GDBusMethodInvocation* invocation) {
  GVariantIter* raw = nullptr;
  g_variant_get(parameters, "(a(isvu))", &raw);
  const OwnedIter events(raw);
  // Clicks are collected first, so the reply goes out before any callback and the callbacks keep
  // the event order.
  std::vector<std::string> clicked;
  gint32 id = 0;
  const gchar* event = nullptr;
  GVariant* data = nullptr;
  guint32 timestamp = 0;
  while (g_variant_iter_next(events.get(), "(i&svu)", &id, &event, &data, &timestamp)) {
    const OwnedVariant event_data(data);  // unused; each pass hands out a new reference
    const TrayMenuItem* item = item_at(id);
    if (std::string_view(event) == "clicked" && item) clicked.push_back(item->id);
  }
  // An empty idErrors array: unknown ids are ignored, not reported.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", nullptr));
  for (const std::string& item : clicked) {
    if (callbacks_.on_menu) callbacks_.on_menu(item);
  }
}

void Tray::about_to_show(GVariant*, GDBusMethodInvocation* invocation) {
  // False: the layout is fixed, so nothing needs refreshing before a menu opens.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
}

void Tray::about_to_show_group(GVariant*, GDBusMethodInvocation* invocation) {
  // Both arrays are empty: no update needed and no id errors.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", nullptr, nullptr));
}

}  // namespace qm::shell::gtk
