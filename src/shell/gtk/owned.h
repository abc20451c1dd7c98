#pragma once

#include <gio/gio.h>
#include <glib-object.h>

#include <memory>
#include <utility>

namespace qm::shell::gtk {

// Owners of one reference (or one allocation) of the toolkit's C objects: whatever path leaves
// the scope, the reference is dropped exactly once. Wrap a value that the call returns with
// "transfer full" (a *_new, a *_finish, g_bus_get_sync); never one that the toolkit keeps (a
// *_get_*), and `release()` one whose reference a call takes over.
template <auto Free>
struct Unref {
  template <class T>
  void operator()(T* value) const {
    Free(value);
  }
};

template <class T>
using Owned = std::unique_ptr<T, Unref<g_object_unref>>;
using OwnedVariant = std::unique_ptr<GVariant, Unref<g_variant_unref>>;
using OwnedIter = std::unique_ptr<GVariantIter, Unref<g_variant_iter_free>>;
using OwnedBytes = std::unique_ptr<GBytes, Unref<g_bytes_unref>>;
using OwnedText = std::unique_ptr<char, Unref<g_free>>;
using OwnedError = std::unique_ptr<GError, Unref<g_error_free>>;

template <class T>
Owned<T> adopt(T* object) {
  return Owned<T>(object);
}

// Data handed to a toolkit callback with a destroy function: the toolkit owns it from the call
// on and deletes it through `destroy_data<T>` (or the callback takes it back with `take_data`).
template <class T, class... Args>
gpointer callback_data(Args&&... args) {
  return new T{std::forward<Args>(args)...};
}

template <class T>
void destroy_data(gpointer data) {
  delete static_cast<T*>(data);
}

// For a one-shot callback that receives its data once and no destroy function.
template <class T>
std::unique_ptr<T> take_data(gpointer data) {
  return std::unique_ptr<T>(static_cast<T*>(data));
}

}  // namespace qm::shell::gtk
