/*
 * Matches a JSON value against a list of names and returns the matching index, or builds a
 * readable reason.
 */
#include "account/unit_enum.h"

#include <string>

#include "account/messages.h"
#include "common/json_value.h"

namespace qm::account {

Result<std::size_t> read_unit_enum(const nlohmann::json& value, std::string_view expected,
                                   std::span<const std::string_view> names) {
  std::string_view text;
  if (value.is_string()) {
    text = value.get_ref<const std::string&>();
  } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    text = value.begin().key();
  } else {
    return fail(invalid_type(value, expected));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return i;
  }
  // For names login and status and text x, the reason reads: unknown variant `x`, expected one of
  // `login`, `status`.
  std::string reason = std::string(messages::kUnknownVariantHead) + std::string(text) +
                       std::string(messages::kUnknownVariantMiddle);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) reason += ", ";
    reason += "`" + std::string(names[i]) + "`";
  }
  return fail(reason);
}

}  // namespace qm::account
