#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm::test {

// The words of a Java argument file as the JDK launcher reads them: white space separates, ' and
// " quote, inside quotes a backslash escapes (\n \r \t \f name control characters), '#' outside
// quotes comments out the rest of its line.
std::vector<std::string> parse_argument_file(std::string_view text);

}  // namespace qm::test
