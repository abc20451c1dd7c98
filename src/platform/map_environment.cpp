/*
 * Answers variable lookups from an in-memory map of names to values, and renders every pair as a
 * "NAME=value" entry, the form an environment block uses.
 */
#include "platform/environment.h"

namespace qm::platform {

std::optional<std::string> MapEnvironment::get(const std::string& name) const {
  const auto found = variables_.find(name);
  // An absent name gives an empty optional, which differs from a variable that is set to an empty
  // value.
  if (found == variables_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> MapEnvironment::entries() const {
  std::vector<std::string> entries;
  entries.reserve(variables_.size());
  for (const auto& [name, value] : variables_) {
    std::string entry = name;
    entry += '=';
    entry += value;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace qm::platform
