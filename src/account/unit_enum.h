#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

#include "common/result.h"

namespace qm::account {

// Reads a choice among fixed names, given either as the name itself or as the single key of an
// object whose value is null ({"begin": null}). The answer is the index into `names`; anything
// else fails with a reason the command bridge reports for an unreadable argument.
Result<std::size_t> read_unit_enum(const nlohmann::json& value, std::string_view expected,
                                   std::span<const std::string_view> names);

}  // namespace qm::account
