#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::account {

// The hyphenated lower-case form of a UUID written in any of its four standard text forms
// (32 hex digits, hyphenated, hyphenated in braces, "urn:uuid:" + hyphenated; either case), or
// none when the text is no UUID.
std::optional<std::string> normalized_uuid(std::string_view text);

}  // namespace qm::account
