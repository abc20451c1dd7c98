#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/json_scan.h"

namespace qm::test {

// Builds a value from scan_json's events the way parse_json builds it (the last value of a
// repeated key kept, nesting refused beyond `max_depth`), so the two readers can be compared
// value for value. It also checks what the scanner promises about each string: a `plain` one is
// written exactly as its canonical form.
class ScannedJson {
 public:
  explicit ScannedJson(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return add(nullptr); }
  bool boolean(bool value) { return add(value); }
  bool number_unsigned(std::uint64_t value) { return add(value); }
  bool number_integer(std::int64_t value) { return add(value); }
  bool number_float(double value) { return add(value); }
  bool string(const JsonString& text) {
    check(text);
    return add(std::string(text.value));
  }
  bool key(const JsonString& text) {
    check(text);
    key_ = text.value;
    return true;
  }
  bool start_object() { return open(nlohmann::json::object()); }
  bool start_array() { return open(nlohmann::json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  nlohmann::json value;
  bool strings_as_promised = true;

 private:
  void check(const JsonString& text) {
    if (text.quoted.size() < 2 || text.quoted.front() != '"' || text.quoted.back() != '"') {
      strings_as_promised = false;
    }
    if (text.plain && text.quoted != nlohmann::json(std::string(text.value)).dump()) {
      strings_as_promised = false;
    }
  }

  nlohmann::json* place(nlohmann::json item) {
    if (open_.empty()) {
      value = std::move(item);
      return &value;
    }
    nlohmann::json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(item));
      return &parent.back();
    }
    nlohmann::json& slot = parent[key_];
    slot = std::move(item);
    return &slot;
  }

  bool add(nlohmann::json item) {
    place(std::move(item));
    return true;
  }

  bool open(nlohmann::json container) {
    if (open_.size() >= max_depth_) return false;
    open_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  std::size_t max_depth_;
  std::vector<nlohmann::json*> open_;
  std::string key_;
};

// True when `a` and `b` are the same value with the same kinds of number throughout (nlohmann's
// == takes 1 and 1.0 for equal).
inline bool same_json(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_json(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
      if (ia.key() != ib.key() || !same_json(*ia, *ib)) return false;
    }
    return true;
  }
  if (a.is_number_float()) {
    // -0.0 and 0.0 compare equal; their texts do not.
    return a.dump() == b.dump();
  }
  return a == b;
}

}  // namespace qm::test
