/*
 * Builds the repeated-key rules given to parse_json: each reports whether a repeated key's path
 * lies inside a signed manifest, ignoring the key itself. The journal rule first requires the root
 * step to be one of its envelope slots, then tests from step 1.
 */
#include "update/repeated_keys.h"

#include "common/signed_envelope.h"

namespace qm::update {
namespace {

bool is_member(const JsonStep& step, std::string_view key) {
  return !step.in_array && step.key == key;
}
bool is_position(const JsonStep& step, std::size_t index) {
  return step.in_array && step.index == index;
}

}  // namespace

RepeatedKeyRule envelope_repeated_keys() {
  return [](std::span<const JsonStep> path, std::string_view) {
    return inside_signed_manifest(path, 0);
  };
}

RepeatedKeyRule journal_repeated_keys() {
  return [](std::span<const JsonStep> path, std::string_view) {
    // An empty path is never inside an envelope, and this check guards the read of path[0].
    if (path.empty()) return false;
    const JsonStep& first = path[0];
    const bool in_envelope = is_member(first, "previous") || is_member(first, "target") ||
                             is_position(first, 0) || is_position(first, 1);
    return in_envelope && inside_signed_manifest(path, 1);
  };
}

}  // namespace qm::update
