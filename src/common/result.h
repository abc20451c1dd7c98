#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "common/expected.h"

namespace qm {

// The outcome of an operation whose failure reaches the player or the page: the error text is the
// exact text they see, nothing else.
template <class T>
using Result = Expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}
inline std::unexpected<std::string> fail(std::string_view text) {
  return std::unexpected<std::string>(std::string(text));
}
inline std::unexpected<std::string> fail(const char* text) {
  return std::unexpected<std::string>(std::string(text));
}

}  // namespace qm

// Evaluates a Result expression; on failure returns its error from the enclosing function.
#define QM_TRY(expr)                                                \
  do {                                                              \
    auto&& qm_try_result_ = (expr);                                 \
    if (!qm_try_result_) return ::qm::fail(qm_try_result_.error()); \
  } while (false)

// Declares `var` from a Result expression; on failure returns its error.
#define QM_TRY_ASSIGN(var, expr)                                \
  auto var##_result_ = (expr);                                  \
  if (!var##_result_) return ::qm::fail(var##_result_.error()); \
  auto var = std::move(*var##_result_)  // NOLINT(bugprone-macro-parentheses): `var` is a name
