#include "platform/shared_library.h"

#include <dlfcn.h>

#include <cerrno>

namespace qm::platform {

OsResult<SharedLibrary> SharedLibrary::load(const std::string& name) {
  // Local: the library's symbols serve only the lookups made through this handle.
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return fail(OsError{"load", ELIBACC, name});
  return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* name) const { return ::dlsym(handle_, name); }

}  // namespace qm::platform
