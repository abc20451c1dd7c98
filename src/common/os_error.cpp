#include "common/os_error.h"

#include <cstring>

namespace qm {

std::string describe(const OsError& error) {
  std::string text(error.operation);
  if (!error.path.empty()) {
    text += ' ';
    text += error.path;
  }
  text += ": ";
  char buffer[256];
  // The GNU strerror_r (thread-safe, unlike strerror) returns a pointer that may or may not point
  // into the buffer.
  text += ::strerror_r(error.code, buffer, sizeof buffer);
  return text;
}

}  // namespace qm
