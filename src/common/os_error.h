#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "common/expected.h"
#include "common/result.h"

namespace qm {

// A failed operating-system call, as the file layer and the other platform calls return it.
// Modules turn it into their own player text at their edge; `describe` gives the internal English
// for logs.
struct OsError {
  std::string_view operation;  // the call that failed: "open", "read", "rename", ...
  int code = 0;                // errno
  std::string path;            // the path it was given, where there is one; for logs only

  bool operator==(const OsError&) const = default;
};

// "open /a/b: Permission denied", or "read: Is a directory" when there is no path.
std::string describe(const OsError& error);

// The outcome of an operating-system call: the value, or what failed.
template <class T>
using OsResult = Expected<T, OsError>;

inline std::unexpected<OsError> fail(OsError error) {
  return std::unexpected<OsError>(std::move(error));
}

}  // namespace qm
