#include "update/base/release_path.h"

#include <array>
#include <cerrno>
#include <string>

#include "platform/file_metadata.h"
#include "platform/tree_open.h"
#include "update/base/messages.h"

namespace qm::update {
namespace {

constexpr std::size_t kMaxPathBytes = 220;

constexpr std::array<std::string_view, 16> kReservedNames = {
    "logs",        ".git",          "saves",          "cache",
    "world",       "caches",        "tokens",         "secrets",
    "accounts",    ".quelmarin",    "screenshots",    "options.txt",
    "servers.dat", "crash-reports", "usercache.json", "usernamecache.json"};

constexpr std::array<std::string_view, 5> kManagedPrefixes = {
    "libraries/", "assets/", "versions/", "runtime/java-21/",
    "instances/alpha/resourcepacks/PelvanServerQuests/"};

constexpr std::string_view kModsFolder = "instances/alpha/mods/";

constexpr std::array<std::string_view, 2> kSeedPrefixes = {"instances/alpha/config/",
                                                           "instances/alpha/defaultconfigs/"};

bool is_device_stem(std::string_view stem) {
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt"))) {
    return stem[3] >= '1' && stem[3] <= '9';
  }
  return false;
}

bool is_allowed_component(std::string_view component) {
  if (component.empty() || component == "." || component == "..") return false;
  if (component.back() == ' ' || component.back() == '.') return false;
  for (char c : component) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::string_view("\"*<>?|").find(c) != std::string_view::npos) return false;
  }
  const std::string lower = ascii_lower(component);
  for (std::string_view reserved : kReservedNames) {
    if (lower == reserved) return false;
  }
  if (lower.find("fingerprint") != std::string::npos) return false;
  if (lower.ends_with(".bak")) return false;
  const std::string_view stem = std::string_view(lower).substr(0, lower.find('.'));
  return !is_device_stem(stem);
}

bool is_allowed_for_mode(std::string_view path, std::string_view mode) {
  if (mode == kModeManaged) {
    if (path == "launch.json") return true;
    for (std::string_view prefix : kManagedPrefixes) {
      if (path.starts_with(prefix)) return true;
    }
    if (path.starts_with(kModsFolder) && path.ends_with(".jar")) {
      return path.substr(kModsFolder.size()).find('/') == std::string_view::npos;
    }
    return false;
  }
  if (mode == kModeSeed) {
    for (std::string_view prefix : kSeedPrefixes) {
      if (path.starts_with(prefix)) return true;
    }
  }
  return false;
}

// Splits at every '/', keeping empty components so that callers can refuse them.
template <class Visit>
bool for_each_component(std::string_view path, Visit visit) {
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view component = path.substr(start, slash - start);
    if (!visit(component)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_allowed_release_path(std::string_view path, std::string_view mode) {
  for (char c : path) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  if (path.size() > kMaxPathBytes) return false;
  if (path.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos) return false;
  if (!for_each_component(path, is_allowed_component)) return false;
  return is_allowed_for_mode(path, mode);
}

bool has_managed_shape(std::string_view relative) {
  if (relative.find_first_of(":\\") != std::string_view::npos) return false;
  return for_each_component(relative, [](std::string_view component) {
    return !component.empty() && component != "." && component != "..";
  });
}

Result<std::filesystem::path> resolve_managed_path(const std::filesystem::path& root,
                                                   std::string_view relative) {
  if (!has_managed_shape(relative)) return fail(messages::kUnsafeUpdatePath);

  // The common case of every file of every run is answered by the kernel in one call. Any other
  // answer (a missing part, a link, a link above the data root, an old kernel) is left to the
  // component-by-component check, which alone decides what a refusal says.
  std::filesystem::path result = root / relative;
  if (platform::exists_without_links(result.string())) return result;

  const auto root_metadata = platform::file_metadata(root.string());
  if (!root_metadata || !*root_metadata) return fail(messages::kRootUnavailable);
  if ((*root_metadata)->kind == platform::FileKind::kSymlink) return fail(messages::kRootIsLink);

  result = root;
  std::string failure;
  for_each_component(relative, [&](std::string_view component) {
    result /= component;
    const auto metadata = platform::file_metadata(result.string());
    // A missing prefix is fine: the update makes it. So is a name below a plain file (ENOTDIR):
    // nothing exists there either, and whatever would be made there fails on its own; counting it
    // as unknown would keep recovery from undoing a switch that left such a file. Anything else
    // (no permission, an I/O error) is not something to build on.
    if (!metadata) {
      if (metadata.error().code == ENOTDIR) return true;
      failure = messages::kCannotCheckPath;
      return false;
    }
    if (!*metadata || (*metadata)->kind != platform::FileKind::kSymlink) return true;
    failure = messages::kLinkInManagedPath;
    return false;
  });
  if (!failure.empty()) return fail(std::move(failure));
  return result;
}

}  // namespace qm::update
