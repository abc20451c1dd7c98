#include "common/json.h"

#include <string>
#include <utility>
#include <vector>

#include "common/json_messages.h"

namespace qm {
namespace {

using Json = nlohmann::json;

// Builds the value while nlohmann's (iterative) parser reads the text, so the depth bound and
// the repeated-key check act before anything deep or ambiguous exists in memory.
class StrictBuilder final : public nlohmann::json_sax<Json> {
 public:
  explicit StrictBuilder(JsonLimits limits) : limits_(std::move(limits)) {}

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t&) override { return add(value); }
  bool string(string_t& value) override { return add(std::move(value)); }
  bool binary(binary_t&) override { return false; }  // never produced by the text parser

  bool start_object(std::size_t) override { return open(Json::value_t::object); }
  bool start_array(std::size_t) override { return open(Json::value_t::array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    auto& members = open_.back()->get_ref<Json::object_t&>();
    auto [slot, inserted] = members.try_emplace(name);
    if (!inserted) {
      const bool keep_last = limits_.repeated_key_rule
                                 ? limits_.repeated_key_rule(path_, name)
                                 : limits_.duplicates == DuplicateKeys::last_wins;
      if (!keep_last) {
        error_ = json_messages::duplicate_field(name);
        return false;
      }
      slot->second = nullptr;
    }
    member_ = &slot->second;
    if (limits_.repeated_key_rule) key_ = name;
    return true;
  }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    error_ = std::string(json_messages::kMalformedAt) + std::to_string(position);
    return false;
  }

  Result<Json> finish(bool accepted) {
    if (!accepted) {
      // A handler that stopped the parse has already said why.
      if (error_.empty()) error_ = std::string(json_messages::kMalformedAt) + "?";
      return fail(std::move(error_));
    }
    return std::move(root_);
  }

 private:
  // Places a new value where the parser is: the root, the next array element, or the member
  // whose key was just read. Returns where it went.
  template <class V>
  Json* place(V&& value) {
    if (open_.empty()) {
      root_ = Json(std::forward<V>(value));
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      auto& elements = parent.get_ref<Json::array_t&>();
      elements.emplace_back(std::forward<V>(value));
      return &elements.back();
    }
    *member_ = Json(std::forward<V>(value));
    return member_;
  }

  template <class V>
  bool add(V&& value) {
    place(std::forward<V>(value));
    return true;
  }

  bool open(Json::value_t type) {
    if (open_.size() >= limits_.max_depth) {
      error_ = json_messages::kTooDeep;
      return false;
    }
    // The path to each open container is kept only for a rule that asks for it.
    if (limits_.repeated_key_rule && !open_.empty()) {
      const Json& parent = *open_.back();
      if (parent.is_array()) {
        path_.push_back({.index = parent.size(), .in_array = true});
      } else {
        path_.push_back({.key = key_});
      }
    }
    // Pointers to open containers stay valid: nothing is added beside an open container until
    // it is closed, and a container's own storage lives on the heap.
    open_.push_back(place(type));
    return true;
  }

  bool close() {
    open_.pop_back();
    if (!path_.empty() && path_.size() == open_.size()) path_.pop_back();
    return true;
  }

  JsonLimits limits_;
  Json root_;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
  std::string key_;             // the member key just read, for the path
  std::vector<JsonStep> path_;  // steps to the innermost open container (the top has none)
  std::string error_;
};

}  // namespace

Result<nlohmann::json> parse_json(std::string_view text, JsonLimits limits) {
  // nlohmann's reader takes a NUL byte for the end of the input and would accept "{}\0junk";
  // a raw NUL is never valid JSON anywhere, so it is refused up front.
  if (text.find('\0') != std::string_view::npos) return fail("NUL byte in JSON text");
  StrictBuilder builder(std::move(limits));
  const bool accepted = Json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                        nlohmann::json::input_format_t::json, /*strict=*/true,
                                        /*ignore_comments=*/false);
  return builder.finish(accepted);
}

}  // namespace qm
