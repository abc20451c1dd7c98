/*
 * Parks optional mod jars that are turned off, brings them back, and reports installed mod
 * versions. disable_optional_mods moves matching jars into ".quelmarin/disabled-mods".
 * restore_disabled_mod moves one back, or deletes the parked copy when the release path already
 * holds a file. installed_mod_versions reads launch.json and derives each optional mod's version
 * from its jar name through version_of.
 */
#include "update/optional_mods/mods.h"

#include <algorithm>
#include <vector>

#include "common/json.h"
#include "platform/file.h"
#include "platform/file_metadata.h"
#include "update/base/release_path.h"
#include "update/optional_mods/messages.h"

namespace qm::optional_mods {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kParking = ".quelmarin/disabled-mods";
// 4 MiB read limit for launch.json.
constexpr std::uintmax_t kMaxLaunchManifest = 4194304;

bool is_plain_file_following_links(const fs::path& path) {
  auto metadata = platform::file_metadata(path.string(), platform::Links::kFollow);
  return metadata && *metadata && (*metadata)->kind == platform::FileKind::kRegular;
}

std::vector<std::string_view> split_dashes(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = text.find('-', start);
    // When no dash is left, the count runs past the end and substr clamps it, so the tail is
    // taken. For example, "a--b" gives "a", "", "b".
    parts.push_back(text.substr(start, dash - start));
    if (dash == std::string_view::npos) return parts;
    start = dash + 1;
  }
}

// The version text a jar's file name carries, by the naming habit of each mod's authors.
std::optional<std::string> version_of(OptionalMod mod, std::string_view file_name) {
  std::string_view stem = file_name;
  while (stem.ends_with(".jar")) stem.remove_suffix(4);
  std::optional<std::string_view> version;
  switch (mod) {
    case OptionalMod::kIris: {
      const std::size_t first = stem.find('-');
      const std::size_t second =
          first == std::string_view::npos ? first : stem.find('-', first + 1);
      // Takes the text after the second dash: "name-loader-1.7.0+mc1.21" gives "1.7.0+mc1.21".
      // Fewer than two dashes gives no version.
      if (second != std::string_view::npos) version = stem.substr(second + 1);
      break;
    }
    case OptionalMod::kSound:
    case OptionalMod::kReplay: {
      const std::size_t last = stem.rfind('-');
      // Takes the text after the last dash, or the whole stem when it has none: "name-2.3" gives
      // "2.3".
      version = last == std::string_view::npos ? stem : stem.substr(last + 1);
      break;
    }
    default:
      // Takes the first dash-separated part that starts with a digit: "name-fabric-0.5.1" gives
      // "0.5.1". If no part qualifies, there is no version.
      for (std::string_view part : split_dashes(stem)) {
        if (!part.empty() && part[0] >= '0' && part[0] <= '9') {
          version = part;
          break;
        }
      }
  }
  if (!version) return std::nullopt;
  // Everything from '+' on is cut, so "1.7.0+mc1.21" becomes "1.7.0".
  return std::string(version->substr(0, version->find('+')));
}

}  // namespace

Result<void> disable_optional_mods(const fs::path& data_root,
                                   std::span<const std::string> mod_paths,
                                   std::span<const OptionalMod> disabled,
                                   platform::FileOperations& files) {
  // With nothing disabled, the parking folder is not even created.
  if (disabled.empty()) return {};
  QM_TRY_ASSIGN(parking, update::resolve_managed_path(data_root, kParking));
  if (!files.make_directories(parking)) return fail(messages::kCannotMakeParking);
  for (const std::string& path : mod_paths) {
    const auto jar = optional_mod_of_path(path);
    if (!jar || std::find(disabled.begin(), disabled.end(), jar->mod) == disabled.end()) continue;
    QM_TRY_ASSIGN(installed, update::resolve_managed_path(data_root, path));
    QM_TRY_ASSIGN(parked, update::resolve_managed_path(
                              data_root, std::string(kParking) + "/" + jar->file_name));
    // A parked jar of the same name is overwritten. On failure, the jars already moved stay
    // parked.
    if (!files.rename_replace(installed, parked)) {
      return fail(messages::cannot_disable(jar->file_name));
    }
  }
  return {};
}

Result<void> restore_disabled_mod(const fs::path& data_root, std::string_view release_path,
                                  platform::FileOperations& files) {
  const auto jar = optional_mod_of_path(release_path);
  if (!jar) return {};
  QM_TRY_ASSIGN(parked, update::resolve_managed_path(data_root,
                                                     std::string(kParking) + "/" + jar->file_name));
  // Nothing to do when no regular parked copy exists.
  if (!is_plain_file_following_links(parked)) return {};
  QM_TRY_ASSIGN(installed, update::resolve_managed_path(data_root, release_path));
  // A file already at the release path wins, and the parked copy is deleted instead of moved.
  if (is_plain_file_following_links(installed)) {
    if (!files.remove_file(parked)) return fail(messages::cannot_clear_parked(jar->file_name));
    return {};
  }
  // The fixed mods folder is created before the move back.
  QM_TRY_ASSIGN(mods_folder, update::resolve_managed_path(data_root, "instances/alpha/mods"));
  if (!files.make_directories(mods_folder)) {
    return fail(messages::kCannotRestoreModsFolder);
  }
  if (!files.rename_replace(parked, installed)) {
    return fail(messages::cannot_bring_back(jar->file_name));
  }
  return {};
}

nlohmann::json installed_mod_versions(const fs::path& data_root) {
  const auto path = update::resolve_managed_path(data_root, "launch.json");
  if (!path) return nullptr;
  const auto text = platform::read_file(path->string(), kMaxLaunchManifest);
  // When launch.json cannot be read or is absent, the result is null rather than an empty object.
  if (!text || !*text) return nullptr;
  const auto document =
      parse_json(**text, {.max_depth = kDocumentDepth, .duplicates = DuplicateKeys::last_wins});
  if (!document || !document->is_object()) return nullptr;
  const auto mods = document->find("mods");
  if (mods == document->end() || !mods->is_array()) return nullptr;

  nlohmann::json versions = nlohmann::json::object();
  for (const nlohmann::json& artifact : *mods) {
    if (!artifact.is_object()) continue;
    const auto path_value = artifact.find("path");
    if (path_value == artifact.end() || !path_value->is_string()) continue;
    const auto jar = optional_mod_of_path(path_value->get_ref<const std::string&>());
    if (!jar) continue;
    // The shader loader's companion jar carries no version of the mod itself.
    if (update::ascii_lower(jar->file_name).starts_with("irisveil-")) continue;
    if (auto version = version_of(jar->mod, jar->file_name)) {
      // Keyed by the mod's name, so a later jar of the same mod replaces an earlier one's version.
      versions[std::string(optional_mod_name(jar->mod))] = *version;
    }
  }
  return versions;
}

}  // namespace qm::optional_mods
