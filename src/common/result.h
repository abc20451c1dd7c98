#pragma once

#include <concepts>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace qm {

// The outcome of an operation whose failure reaches the player or the page: the error text is the
// exact text they see, nothing else. A class rather than an alias so that dropping a result
// unread is a compiler warning (g++ does not warn on a dropped std::expected).
template <class T>
class [[nodiscard]] Result : public std::expected<T, std::string> {
 public:
  using Base = std::expected<T, std::string>;
  using Base::Base;
  Result(const Base& other) : Base(other) {}
  Result(Base&& other) : Base(std::move(other)) {}

  // Compares with another Result, a value or an unexpected error as std::expected does. Declared
  // here because std::expected's own comparisons take a Result for a plain value and recurse.
  template <class U>
  friend bool operator==(const Result& a, const U& b) {
    if constexpr (std::same_as<U, Result>) {
      return static_cast<const Base&>(a) == static_cast<const Base&>(b);
    } else {
      return static_cast<const Base&>(a) == b;
    }
  }
};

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
