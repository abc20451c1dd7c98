#pragma once

#include <string>
#include <string_view>

namespace qm {

// The system's short English description of an errno value ("No such file or directory").
// Thread-safe, unlike strerror.
std::string os_error_text(int code);

// "what: description" for internal error texts, e.g. "open /a/b: Permission denied".
std::string describe_os_error(std::string_view what, int code);

}  // namespace qm
