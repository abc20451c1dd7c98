/*
 * Reads the page's JSON argument object for one command against that command's ordered rules into
 * CommandArgs, and formats the refusal the bridge reports when an argument cannot be read. The
 * typed getters on CommandArgs rely on the types having been checked here.
 */
#include "app/arguments.h"

#include "app/messages.h"
#include "common/json.h"
#include "common/json_value.h"

namespace qm::app {
namespace {

std::string refusal(std::string_view command, std::string_view key, std::string_view reason) {
  return std::string(messages::kArgsHead) + std::string(key) + std::string(messages::kArgsCommand) +
         std::string(command) + std::string(messages::kArgsReason) + std::string(reason);
}

}  // namespace

const nlohmann::json& CommandArgs::at(std::string_view key) const {
  // A missing key answers one shared null, so a lookup never inserts into the map.
  static const nlohmann::json kNull;
  auto it = values_.find(key);
  return it == values_.end() ? kNull : it->second;
}

std::optional<std::string> CommandArgs::optional_string(std::string_view key) const {
  const nlohmann::json& value = at(key);
  // A present value that is not a string also answers none.
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

Result<CommandArgs> read_arguments(std::string_view command, std::span<const ArgumentRule> rules,
                                   std::string_view args_json) {
  // Unparseable text or a non-object is read as an empty object, so the first required rule then
  // fails as a missing key.
  nlohmann::json object = parse_json(args_json).value_or(nlohmann::json::object());
  if (!object.is_object()) object = nlohmann::json::object();

  CommandArgs args;
  for (const ArgumentRule& rule : rules) {
    if (rule.kind == ArgKind::kInjected) continue;
    auto found = object.find(rule.key);
    bool missing = found == object.end();
    if (rule.kind == ArgKind::kOptionalString) {
      // Missing and null both store null, which optional_string later reports as absent.
      if (missing || found->is_null()) {
        args.set(rule.key, nullptr);
        continue;
      }
      if (!found->is_string()) {
        return fail(refusal(command, rule.key, invalid_type(*found, "a string")));
      }
      args.set(rule.key, *found);
      continue;
    }
    if (missing) {
      return fail(refusal(command, rule.key,
                          std::string(messages::kMissingKeyHead) + std::string(command) +
                              std::string(messages::kMissingKeyMiddle) + std::string(rule.key)));
    }
    if (rule.kind == ArgKind::kString && !found->is_string()) {
      return fail(refusal(command, rule.key, invalid_type(*found, "a string")));
    }
    if (rule.kind == ArgKind::kBool && !found->is_boolean()) {
      return fail(refusal(command, rule.key, invalid_type(*found, "a boolean")));
    }
    // Without a reader any JSON value is accepted; either way the raw value is stored, and the
    // command body reads it again.
    if (rule.kind == ArgKind::kRecord && rule.reader) {
      Result<void> read = rule.reader(*found);
      if (!read) return fail(refusal(command, rule.key, read.error()));
    }
    args.set(rule.key, *found);
  }
  return args;
}

}  // namespace qm::app
