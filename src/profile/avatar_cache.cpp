#include "profile/avatar_cache.h"

#include <system_error>

#include "common/uuid.h"
#include "network/http.h"
#include "platform/atomic_write.h"
#include "platform/file.h"
#include "platform/file_operations.h"

namespace qm::profile {
namespace {

constexpr std::string_view kAvatarFolder = ".quelmarin/avatars/";

std::optional<std::string> read_cached(const std::filesystem::path& path) {
  auto bytes = platform::read_file(path.string(), kMaxSkinBytes);
  if (!bytes || !*bytes || !is_valid_skin_png(**bytes)) return std::nullopt;
  return std::move(*bytes);
}

// Failures are dropped: the cache only saves a download next time.
void write_cached(const ProfileContext& context, const std::filesystem::path& root,
                  const std::filesystem::path& png, const std::string& id,
                  const std::string& bytes) {
  if (!platform::system_file_operations().make_directories(png.parent_path())) return;
  // A temporary name of its own for every write: a leftover of an interrupted write then never
  // stands in the way of later ones, and two writers never share a file.
  const std::string temp_name = id + "." + random_uuid().to_string() + ".tmp";
  auto temp = context.resolve_managed_path(root, std::string(kAvatarFolder) + temp_name);
  if (!temp) return;
  // The picture is re-downloaded if a crash loses it, so it is renamed without a flush.
  (void)platform::atomic_write(png.string(), bytes, {.temp_name = temp_name, .flush = false});
}

}  // namespace

std::optional<std::string> download_skin(const ProfileContext& context, const SkinLink& link) {
  network::HttpRequest request = network::make_request("GET", link.url, context.config);
  request.total_timeout = context.skin_timeout;
  request.max_body_bytes = kMaxSkinBytes;
  auto response = network::send(request);
  if (!response || response->status < 200 || response->status > 299) return std::nullopt;
  if (!is_valid_skin_png(response->body)) return std::nullopt;
  return std::move(response->body);
}

std::optional<std::string> skin_picture(const ProfileContext& context, const SkinLink& link) {
  if (!context.data_root) return std::nullopt;
  const std::filesystem::path& root = *context.data_root;
  if (!platform::system_file_operations().make_directories(root)) return std::nullopt;
  auto png =
      context.resolve_managed_path(root, std::string(kAvatarFolder) + link.texture_id + ".png");
  if (!png) return std::nullopt;
  if (auto cached = read_cached(*png)) return cached;

  auto downloaded = download_skin(context, link);
  if (downloaded) write_cached(context, root, *png, link.texture_id, *downloaded);
  return downloaded;
}

}  // namespace qm::profile
