/*
 * Loads libcurl on demand and fills a CurlLibrary table with the entry points the HTTP layer
 * calls. The library is opened, each symbol is resolved by name, and global init runs; any failure
 * gives nullopt. The outcome is cached in a function-local static, so this happens at most once
 * per process.
 */
#include "network/curl_library.h"

#include <optional>

#include "platform/shared_library.h"

namespace qm::network {
namespace {

// Casts the found symbol to the field's function-pointer type; a missing name leaves the field
// untouched and returns false.
template <class Function>
bool bind(const platform::SharedLibrary& library, const char* name, Function& function) {
  void* address = library.symbol(name);
  if (address == nullptr) return false;
  function = reinterpret_cast<Function>(address);
  return true;
}

std::optional<CurlLibrary> load() {
  OsResult<platform::SharedLibrary> library = platform::SharedLibrary::load(QM_CURL_SONAME);
  if (!library) return std::nullopt;
  CurlLibrary curl{};
  // The && chain stops at the first missing symbol, and the whole partly filled table is then
  // dropped.
  const bool bound = bind(*library, "curl_global_init", curl.global_init) &&
                     bind(*library, "curl_easy_init", curl.easy_init) &&
                     bind(*library, "curl_easy_cleanup", curl.easy_cleanup) &&
                     bind(*library, "curl_easy_reset", curl.easy_reset) &&
                     bind(*library, "curl_easy_perform", curl.easy_perform) &&
                     bind(*library, "curl_easy_setopt", curl.easy_setopt) &&
                     bind(*library, "curl_easy_getinfo", curl.easy_getinfo) &&
                     bind(*library, "curl_easy_strerror", curl.easy_strerror) &&
                     bind(*library, "curl_slist_append", curl.slist_append) &&
                     bind(*library, "curl_slist_free_all", curl.slist_free_all);
  if (!bound || curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::nullopt;
  return curl;
}

}  // namespace

const CurlLibrary* curl_library() {
  // Thread-safe: the first caller loads, the others wait for it.
  static const std::optional<CurlLibrary> library = load();
  // A failed load is cached too, so later calls return nullptr without retrying.
  return library ? &*library : nullptr;
}

}  // namespace qm::network
