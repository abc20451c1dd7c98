#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qm::app {

enum class ArgKind {
  kInjected,        // "app", "runtime", "devices": supplied by the core, never read from the page
  kString,          // a JSON string
  kBool,            // a JSON boolean
  kOptionalString,  // a JSON string; a missing key or null counts as absent
  kRecord,          // read by the record's reader
};

// Checks a record argument; the error is the reader's reason ("invalid type: ..., expected ...").
using RecordReader = std::function<Result<void>(const nlohmann::json&)>;

struct ArgumentRule {
  std::string_view key;
  ArgKind kind;
  RecordReader reader = nullptr;  // kRecord only; none checks presence alone
};

// The page's arguments after reading, by key; optional strings that were absent are null.
class CommandArgs {
 public:
  void set(std::string_view key, nlohmann::json value) {
    values_[std::string(key)] = std::move(value);
  }
  const nlohmann::json& at(std::string_view key) const;
  std::string string(std::string_view key) const { return at(key).get<std::string>(); }
  std::optional<std::string> optional_string(std::string_view key) const;
  bool boolean(std::string_view key) const { return at(key).get<bool>(); }

 private:
  std::map<std::string, nlohmann::json, std::less<>> values_;
};

// Reads the page's argument object in the order of `rules`; the first argument that cannot be read
// ends the reading with "invalid args `{key}` for command `{command}`: {reason}".
Result<CommandArgs> read_arguments(std::string_view command, std::span<const ArgumentRule> rules,
                                   std::string_view args_json);

}  // namespace qm::app
