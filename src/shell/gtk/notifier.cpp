/*
 * Shows desktop notices over the session bus's notification service and closes each after its
 * lifetime. show sends Notify without waiting; the reply comes to on_notified, which passes the
 * new id to shown, and shown starts a main-loop timer whose expiry sends CloseNotification. Every
 * show increases generation_, and each reply and timer carries the generation it began with, so
 * one that arrives after a newer show changes nothing. current_id_ is passed as the replaces id,
 * so a notice still showing is replaced.
 */
#include "shell/gtk/notifier.h"

#include "shell/gtk/owned.h"

namespace qm::shell::gtk {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";

// What the reply needs: the lifetime for the timer and the generation it was sent under.
struct PendingNotice {
  Notifier* notifier;
  guint lifetime_ms;
  guint generation;
};

struct Expiry {
  Notifier* notifier;
  guint generation;
};

void on_notified(GObject* source, GAsyncResult* result, gpointer user_data) {
  // Owns the data from here, so it is freed on every return.
  std::unique_ptr<PendingNotice> pending = take_data<PendingNotice>(user_data);
  OwnedVariant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
  // A failed call, such as no notification service, leaves the notice with no id and no timer.
  if (!reply) return;
  guint32 id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  pending->notifier->shown(id, pending->lifetime_ms, pending->generation);
}

gboolean on_expired(gpointer user_data) {
  auto* expiry = static_cast<Expiry*>(user_data);
  expiry->notifier->expire(expiry->generation);
  return G_SOURCE_REMOVE;
}

}  // namespace

void Notifier::show(const Notice& notice) {
  Owned<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return;
  // Raised before the old timer goes, so a reply or timer still on its way for the previous notice
  // is ignored.
  ++generation_;
  if (timer_) {
    g_source_remove(timer_);
    timer_ = 0;
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  // Transient: the desktop's history does not fill up with launch results.
  g_variant_builder_add(&hints, "{sv}", "transient", g_variant_new_boolean(TRUE));
  const char* icon =
      notice.severity == NoticeSeverity::kError ? "dialog-error" : "dialog-information";
  // The lifetime is also passed to the service as its expire timeout, in milliseconds.
  auto lifetime_ms = static_cast<guint>(notice.lifetime.count());
  g_dbus_connection_call(
      bus.get(), kService, kPath, kService, "Notify",
      g_variant_new("(susss@asa{sv}i)", app_name_.c_str(), current_id_, icon, notice.title.c_str(),
                    notice.body.c_str(), g_variant_new_strv(nullptr, 0), &hints,
                    static_cast<gint32>(lifetime_ms)),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_notified,
      callback_data<PendingNotice>(this, lifetime_ms, generation_));
}

void Notifier::shown(guint32 id, guint lifetime_ms, guint generation) {
  if (generation != generation_) return;  // a newer notice took its place meanwhile
  current_id_ = id;
  // destroy_data frees the Expiry whether the timer fires or is removed by a newer show.
  timer_ = g_timeout_add_full(G_PRIORITY_DEFAULT, lifetime_ms, on_expired,
                              callback_data<Expiry>(this, generation), destroy_data<Expiry>);
}

void Notifier::expire(guint generation) {
  // The timer removes itself on return, so its id is cleared first.
  timer_ = 0;
  // A stale timer, or no notice shown, closes nothing.
  if (generation != generation_ || current_id_ == 0) return;
  Owned<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return;
  g_dbus_connection_call(bus.get(), kService, kPath, kService, "CloseNotification",
                         g_variant_new("(u)", current_id_), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, nullptr, nullptr);
  // Cleared so the next show does not name a notice that is already closed.
  current_id_ = 0;
}

}  // namespace qm::shell::gtk
