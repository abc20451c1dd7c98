#pragma once

#include <string>
#include <string_view>

namespace qm::network {

// Header names compare without regard to ASCII case; values lose the optional white space
// (spaces and tabs) around them.
std::string ascii_lower(std::string_view text);
bool equals_ignoring_case(std::string_view a, std::string_view b);
std::string_view trim_ows(std::string_view text);

}  // namespace qm::network
