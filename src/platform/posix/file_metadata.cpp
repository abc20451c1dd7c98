#include "platform/file_metadata.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/os_error.h"

namespace qm::platform {
namespace {

FileKind kind_of(unsigned mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISLNK(mode)) return FileKind::kSymlink;
  return FileKind::kOther;
}

FileTime time_of(const statx_timestamp& stamp) { return {stamp.tv_sec, stamp.tv_nsec}; }

constexpr unsigned kWanted = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;

FileMetadata metadata_of(const struct statx& info) {
  FileMetadata metadata;
  metadata.kind = kind_of(info.stx_mode);
  metadata.size = info.stx_size;
  metadata.modified = time_of(info.stx_mtime);
  if ((info.stx_mask & STATX_BTIME) != 0) metadata.created = time_of(info.stx_btime);
  return metadata;
}

}  // namespace

Result<std::optional<FileMetadata>> file_metadata(const std::string& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, kWanted, &info) != 0) {
    if (errno == ENOENT) return std::optional<FileMetadata>();
    return fail(describe_os_error("statx " + path, errno));
  }
  return metadata_of(info);
}

Result<FileMetadata> file_metadata(const File& file) {
  struct statx info {};
  if (::statx(file.fd(), "", AT_EMPTY_PATH, kWanted, &info) != 0) {
    return fail(describe_os_error("statx", errno));
  }
  return metadata_of(info);
}

}  // namespace qm::platform
