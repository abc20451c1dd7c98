#include "platform/runtime_dir.h"

namespace qm::platform {

std::string runtime_dir(const Environment& environment, const std::string& fallback) {
  auto value = environment.get("XDG_RUNTIME_DIR");
  // A relative value would depend on the working folder, which differs between instances.
  if (!value || value->empty() || value->front() != '/') return fallback;
  return *value;
}

}  // namespace qm::platform
