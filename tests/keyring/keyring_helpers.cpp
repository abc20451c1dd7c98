/*
 * Test helpers that act on the desktop keyring through libsecret and watch the session bus for
 * unlock dialogs. watch_prompts must run before anything that could prompt: it installs a filter
 * counting calls to the prompter's object paths, then takes the prompter's bus name so those
 * requests arrive on this connection; prompts_seen reads that count. lock_keyring locks every
 * collection, and count_items counts the stored items for a target, locked ones included.
 */
#include "tests/keyring/keyring_helpers.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <atomic>

#include "platform/secret/schema.h"

namespace qm::test {
namespace {

// gnome-keyring asks for dialogs through this name when no test prompter is configured.
constexpr const char* kPrompterName = "org.gnome.keyring.SystemPrompter";

// Atomic because GDBus runs connection filters on its worker thread while the test reads the count
// from its own.
std::atomic<int> prompt_count{0};

// Counts only incoming method calls under the prompter path, so replies and signals on the same
// connection are ignored.
GDBusMessage* count_prompt_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                 gpointer) {
  if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
    const char* path = g_dbus_message_get_path(message);
    if (path && g_str_has_prefix(path, "/org/gnome/keyring/Prompter")) ++prompt_count;
  }
  // Passed on: nothing is registered at that path, so GDBus answers with an error.
  return message;
}

}  // namespace

void lock_keyring() {
  GError* error = nullptr;
  SecretService* service =
      secret_service_get_sync(static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION |
                                                              SECRET_SERVICE_LOAD_COLLECTIONS),
                              nullptr, &error);
  ASSERT_NE(service, nullptr) << (error ? error->message : "");
  GList* collections = secret_service_get_collections(service);
  ASSERT_NE(collections, nullptr);
  // Returns how many objects were locked; zero means no collection could be locked.
  int locked = secret_service_lock_sync(service, collections, nullptr, nullptr, &error);
  g_list_free_full(collections, g_object_unref);
  g_object_unref(service);
  ASSERT_GT(locked, 0) << (error ? error->message : "");
}

// Returns -1 when the Secret Service is unreachable or the search fails, so callers can tell that
// from an empty result.
int count_items(const std::string& target) {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (!service) return -1;
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  // The table has no free functions, so it borrows the literal and target's buffer; target must
  // outlive the search.
  g_hash_table_insert(attributes, const_cast<char*>("target"), const_cast<char*>(target.c_str()));
  // SECRET_SEARCH_ALL returns every match, and without the unlock flag locked items are still
  // listed, not unlocked, so a locked keyring is counted too.
  GList* items = secret_service_search_sync(service, &platform::device_secret_schema(), attributes,
                                            SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attributes);
  g_object_unref(service);
  if (error) {
    g_error_free(error);
    return -1;
  }
  int count = static_cast<int>(g_list_length(items));
  g_list_free_full(items, g_object_unref);
  return count;
}

void watch_prompts() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ASSERT_NE(bus, nullptr) << (error ? error->message : "");
  // The filter is added before the name is claimed, so no prompt call can arrive uncounted.
  g_dbus_connection_add_filter(bus, count_prompt_calls, nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", kPrompterName, 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  ASSERT_NE(reply, nullptr) << (error ? error->message : "");
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  ASSERT_EQ(result, 1u) << "the dialog service name is taken";  // PRIMARY_OWNER
  // The connection stays open (and referenced) for the rest of the process.
}

int prompts_seen() { return prompt_count.load(); }

}  // namespace qm::test
