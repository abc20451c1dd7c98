#include "platform/secret/libsecret_store.h"

#include <libsecret/secret.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>

#include "platform/secret/schema.h"

namespace qm::platform {

const SecretSchema& device_secret_schema() {
  static const SecretSchema schema = {
      "org.quelmarin.Launcher.Device",
      SECRET_SCHEMA_NONE,
      {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return schema;
}

namespace {

// libsecret's D-Bus plumbing misbehaves when several threads create or delete items at once
// (criticals about a task returned twice, spurious "object does not exist"); reads are safe.
std::mutex& write_mutex() {
  static std::mutex mutex;
  return mutex;
}

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

struct ObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ServicePtr = std::unique_ptr<SecretService, ObjectDeleter>;

struct ItemListDeleter {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListDeleter>;

struct TableDeleter {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using TablePtr = std::unique_ptr<GHashTable, TableDeleter>;

struct ValueDeleter {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueDeleter>;

// The errno nearest to what the service answered: a locked item or collection, a dismissed
// unlock dialog or access the user denied is EACCES; any other refusal is EIO. The service's own
// message is dropped: callers show their own texts and log none of it.
OsError refused(std::string_view operation, std::string_view target, GError* raw) {
  ErrorPtr error(raw);
  bool denied = error && (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ||
                          g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                          g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED));
  return OsError{operation, denied ? EACCES : EIO, std::string(target)};
}

OsResult<ServicePtr> connect(std::string_view target) {
  GError* error = nullptr;
  ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
  if (!service) {
    g_clear_error(&error);
    return fail(OsError{"secret service connect", ECONNREFUSED, std::string(target)});
  }
  return service;
}

TablePtr attributes_for(std::string_view target) {
  // The table borrows neither key nor value beyond the call, so copies are owned by it.
  TablePtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(table.get(), g_strdup("target"), g_strndup(target.data(), target.size()));
  return table;
}

// Every item stored under `target`. With Prompt::kAllow the service may ask the user to unlock
// the matches; items that stay locked come back marked locked either way.
OsResult<ItemList> search(SecretService* service, std::string_view target, Prompt prompt,
                          bool load_secrets) {
  int flags = SECRET_SEARCH_ALL;
  if (prompt == Prompt::kAllow) flags |= SECRET_SEARCH_UNLOCK;
  if (load_secrets) flags |= SECRET_SEARCH_LOAD_SECRETS;
  TablePtr attributes = attributes_for(target);
  GError* error = nullptr;
  GList* items = secret_service_search_sync(service, &device_secret_schema(), attributes.get(),
                                            static_cast<SecretSearchFlags>(flags), nullptr, &error);
  if (error) {
    g_list_free_full(items, g_object_unref);
    return fail(refused("secret service search", target, error));
  }
  return ItemList(items);
}

}  // namespace

OsResult<std::optional<std::string>> LibsecretStore::load(std::string_view target, Prompt prompt) {
  QM_TRY_ASSIGN(service, connect(target));
  QM_TRY_ASSIGN(items, search(service.get(), target, prompt, true));
  if (!items) return std::optional<std::string>();
  for (GList* node = items.get(); node; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    if (secret_item_get_locked(item)) continue;
    ValuePtr value(secret_item_get_secret(item));
    if (!value) continue;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::optional<std::string>(std::string(bytes, length));
  }
  // Something is stored, but not one match could be read: the keyring is locked (or the
  // unlock dialog was dismissed). That is not "nothing stored".
  return fail(OsError{"secret item read", EACCES, std::string(target)});
}

OsResult<void> LibsecretStore::store(std::string_view target, std::string_view label,
                                     std::string_view secret) {
  QM_TRY_ASSIGN(service, connect(target));
  TablePtr attributes = attributes_for(target);
  std::string label_text(label);
  // libsecret copies the bytes into memory it wipes when the value is released.
  ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  std::lock_guard lock(write_mutex());
  GError* error = nullptr;
  // The default collection is the persistent login keyring; the session collection would
  // forget the device at logout.
  gboolean stored = secret_service_store_sync(service.get(), &device_secret_schema(),
                                              attributes.get(), SECRET_COLLECTION_DEFAULT,
                                              label_text.c_str(), value.get(), nullptr, &error);
  if (!stored) return fail(refused("secret service store", target, error));
  return {};
}

OsResult<void> LibsecretStore::remove(std::string_view target, Prompt prompt) {
  QM_TRY_ASSIGN(service, connect(target));
  std::lock_guard lock(write_mutex());
  QM_TRY_ASSIGN(items, search(service.get(), target, prompt, false));
  for (GList* node = items.get(); node; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    if (secret_item_get_locked(item)) {
      return fail(OsError{"secret service delete", EACCES, std::string(target)});
    }
    GError* error = nullptr;
    if (!secret_item_delete_sync(item, nullptr, &error)) {
      return fail(refused("secret service delete", target, error));
    }
  }
  return {};
}

}  // namespace qm::platform
