#pragma once

#include <string_view>

namespace qm::update {

// Whether an object of `text` repeats a key, not counting objects inside the value of a
// "manifest" member. The update's own records refuse repeated keys, while the signed manifest
// follows the canonical rule (the last value counts). Expects text the strict reader accepted.
bool has_repeated_key_outside_manifest(std::string_view text);

}  // namespace qm::update
