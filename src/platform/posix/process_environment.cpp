/*
 * Exposes the process's own environment through the Environment interface: lookups go through
 * getenv, and entries copies every "NAME=value" string from environ. process_environment hands out
 * one shared instance, created on first use.
 */
#include <unistd.h>

#include <cstdlib>

#include "platform/environment.h"

namespace qm::platform {
namespace {

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(const std::string& name) const override {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program writes the environment
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  std::vector<std::string> entries() const override {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      entries.emplace_back(*entry);
    }
    return entries;
  }
};

}  // namespace

const Environment& process_environment() {
  static const ProcessEnvironment environment;
  return environment;
}

}  // namespace qm::platform
