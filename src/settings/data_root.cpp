#include "settings/data_root.h"

#include <optional>

#include "settings/messages.h"

namespace qm::settings {

namespace {

constexpr char kFolderName[] = "Quelmarin";

// An empty or relative value would make a root relative to whatever the current folder is, so
// files would scatter and a start from another folder would lose them: such a value counts as
// unset, which is also the XDG rule.
std::optional<std::string> absolute(const std::optional<std::string>& value) {
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  std::string path = *value;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

Result<std::string> data_root(const platform::Environment& env) {
  if (auto data_home = absolute(env.get("XDG_DATA_HOME"))) return join(*data_home, kFolderName);
  if (auto home = absolute(env.get("HOME"))) {
    return join(join(*home, ".local/share"), kFolderName);
  }
  return fail(messages::kDataRootMissing);
}

Result<std::string> data_root() { return data_root(platform::process_environment()); }

}  // namespace qm::settings
