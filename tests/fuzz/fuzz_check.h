#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

// A property every input must keep. A broken one aborts, so libFuzzer keeps the input.
#define QM_FUZZ_CHECK(condition)                                                             \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "failed property: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (false)

namespace qm::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// How deep arrays and objects nest in `value`, as the strict reader counts it (a scalar is 0).
inline std::size_t depth_of(const nlohmann::json& value) {
  if (!value.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const auto& element : value) {
    const std::size_t depth = depth_of(element);
    if (depth > deepest) deepest = depth;
  }
  return deepest + 1;
}

}  // namespace qm::fuzz
