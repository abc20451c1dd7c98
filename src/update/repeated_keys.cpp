#include "update/repeated_keys.h"

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::update {
namespace {

// nlohmann's SAX parser keeps its own state stack, so walking a deep text does not recurse.
class RepeatedKeyFinder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool found = false;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    Frame& frame = frames_.back();
    if (!frame.exempt && !frame.keys.insert(name).second) {
      found = true;
      return false;
    }
    pending_key_ = name;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Frame {
    bool object;
    bool exempt;
    std::set<std::string> keys;
  };

  bool value() {
    pending_key_.clear();
    return true;
  }
  bool open(bool object) {
    const bool exempt = !frames_.empty() &&
                        (frames_.back().exempt || (frames_.back().object && pending_key_ == "manifest"));
    frames_.push_back({object, exempt, {}});
    pending_key_.clear();
    return true;
  }
  bool close() {
    frames_.pop_back();
    return true;
  }

  std::vector<Frame> frames_;
  std::string pending_key_;
};

}  // namespace

bool has_repeated_key_outside_manifest(std::string_view text) {
  RepeatedKeyFinder finder;
  nlohmann::json::sax_parse(text, &finder, nlohmann::json::input_format_t::json, false);
  return finder.found;
}

}  // namespace qm::update
