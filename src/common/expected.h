#pragma once

#include <concepts>
#include <expected>
#include <utility>

namespace qm {

// The outcome of an operation that can fail with a rich error: the value, or an `E` that says
// what failed. Every result type of the core is one of these (`Result`, `OsResult`, the HTTP,
// socket, lock and atomic-write results). A class rather than an alias of std::expected so that
// dropping a result unread is a compiler warning (g++ does not warn on a dropped std::expected).
template <class T, class E>
class [[nodiscard]] Expected : public std::expected<T, E> {
 public:
  using Base = std::expected<T, E>;
  using Base::Base;
  Expected(const Base& other) : Base(other) {}
  Expected(Base&& other) : Base(std::move(other)) {}

  // Compares with another Expected, a value or an unexpected error as std::expected does.
  // Declared here because std::expected's own comparisons take an Expected for a plain value and
  // recurse.
  template <class U>
  friend bool operator==(const Expected& a, const U& b) {
    if constexpr (std::same_as<U, Expected>) {
      return static_cast<const Base&>(a) == static_cast<const Base&>(b);
    } else {
      return static_cast<const Base&>(a) == b;
    }
  }
};

}  // namespace qm
