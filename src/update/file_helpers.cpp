#include "update/file_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/encoding.h"
#include "common/hash.h"
#include "update/file_ops.h"
#include "update/messages.h"

namespace qm::update {

namespace fs = std::filesystem;

Result<bool> check_file_hash(const fs::path& path, const Entry& entry) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return false;
    return fail(std::string(msg::kNotRegularFile));
  }
  if (!S_ISREG(info.st_mode)) return fail(std::string(msg::kNotRegularFile));
  if (static_cast<std::uint64_t>(info.st_size) != entry.size) return false;
  // sha256_file reads 256 KiB at a time from a close-on-exec descriptor.
  const auto digest = sha256_file(path);
  if (!digest) {
    if (::access(path.c_str(), R_OK) != 0) return fail(std::string(msg::kCannotReadManaged));
    return fail(std::string(msg::kHashFailed));
  }
  return hex_encode(*digest) == entry.sha256;
}

Result<void> write_file_atomically(const fs::path& path, std::string_view bytes) {
  fs::path sibling = path;
  sibling.replace_extension("next");
  struct stat info {};
  if (::lstat(sibling.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return fail(std::string(msg::kUnsafeStateTemp));
  }
  {
    file_ops::WritableFile file;
    const auto* data = reinterpret_cast<const std::byte*>(bytes.data());
    if (file_ops::WritableFile::open(sibling, true, file) || file.write_at(0, {data, bytes.size()}) ||
        file.sync()) {
      return fail(std::string(msg::kCannotSaveState));
    }
  }
  if (file_ops::rename_replace(sibling, path)) return fail(std::string(msg::kCannotReplaceState));
  // The rename is durable only once the folder is; a failure here leaves the new content in place.
  (void)file_ops::sync_directory(path.parent_path());
  return {};
}

}  // namespace qm::update
