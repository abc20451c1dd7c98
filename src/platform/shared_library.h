#pragma once

#include <string>

#include "common/os_error.h"

namespace qm::platform {

// A shared library loaded while the program runs, for a dependency that only some of its work
// needs: the system's loader maps and binds it when that work first asks for it rather than before
// the program starts. The library stays loaded until the process ends.
class SharedLibrary {
 public:
  // Loads the library by its file name ("libcurl.so.4"), searched for as the loader searches for
  // the program's own libraries, and binds all of its symbols at once. ELIBACC when it (or a
  // library it needs) cannot be loaded.
  static OsResult<SharedLibrary> load(const std::string& name);

  // The address of the named symbol, or nullptr when the library has none by that name.
  void* symbol(const char* name) const;

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace qm::platform
