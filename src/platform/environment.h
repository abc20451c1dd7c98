#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm::platform {

// The process environment as the code reads it, so tests can give a data root or a child's
// environment their own variables without touching the real one.
class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value; empty optional when it is not set (an empty value is set).
  virtual std::optional<std::string> get(const std::string& name) const = 0;
  // Every variable as "NAME=value", the form a child's environment is given in.
  virtual std::vector<std::string> entries() const = 0;
};

// The real environment. It is only read: setenv after threads exist races with every reader.
const Environment& process_environment();

// An environment made of given variables.
class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string> variables)
      : variables_(std::move(variables)) {}

  void set(const std::string& name, const std::string& value) { variables_[name] = value; }
  void unset(const std::string& name) { variables_.erase(name); }

  std::optional<std::string> get(const std::string& name) const override;
  std::vector<std::string> entries() const override;

 private:
  std::map<std::string, std::string> variables_;
};

}  // namespace qm::platform
