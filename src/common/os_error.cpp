#include "common/os_error.h"

#include <cstring>

namespace qm {

std::string os_error_text(int code) {
  char buffer[256];
  // The GNU strerror_r returns a pointer that may or may not point into the buffer.
  const char* text = ::strerror_r(code, buffer, sizeof buffer);
  return text;
}

std::string describe_os_error(std::string_view what, int code) {
  std::string text(what);
  text += ": ";
  text += os_error_text(code);
  return text;
}

std::string describe(const OsError& error) {
  std::string text(error.operation);
  if (!error.path.empty()) {
    text += ' ';
    text += error.path;
  }
  return describe_os_error(text, error.code);
}

}  // namespace qm
