/*
 * Turns a Linux statx result into FileMetadata, either for a path or for an open descriptor,
 * mapping the file type, size, times and device/inode identity.
 */
#include "platform/file_metadata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include "platform/posix/metadata_of.h"

namespace qm::platform {
namespace {

FileKind kind_of(unsigned mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISLNK(mode)) return FileKind::kSymlink;
  return FileKind::kOther;
}

FileTime time_of(const statx_timestamp& stamp) { return {stamp.tv_sec, stamp.tv_nsec}; }

}  // namespace

FileMetadata metadata_of(const struct statx& info) {
  FileMetadata metadata;
  metadata.kind = kind_of(info.stx_mode);
  metadata.size = info.stx_size;
  metadata.modified = time_of(info.stx_mtime);
  // The birth time is kept only when the kernel sets STATX_BTIME in the returned mask; otherwise
  // created stays empty.
  if ((info.stx_mask & STATX_BTIME) != 0) metadata.created = time_of(info.stx_btime);
  // makedev joins the major and minor numbers into the single device value that FileIdentity
  // compares.
  metadata.identity = {makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino};
  return metadata;
}

OsResult<FileMetadata> metadata_at(int folder, const char* path, int flags) {
  struct statx info {};
  const unsigned wanted = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_INO;
  if (::statx(folder, path, flags, wanted, &info) != 0) return fail(OsError{"statx", errno, path});
  return metadata_of(info);
}

OsResult<std::optional<FileMetadata>> file_metadata(const std::string& path, Links links) {
  const int flags = links == Links::kNoFollow ? AT_SYMLINK_NOFOLLOW : 0;
  auto metadata = metadata_at(AT_FDCWD, path.c_str(), flags);
  if (!metadata) {
    // ENOENT means nothing exists at the path (or, when following links, that the link dangles),
    // so it becomes an empty optional instead of an error.
    if (metadata.error().code == ENOENT) return std::optional<FileMetadata>();
    return fail(std::move(metadata.error()));
  }
  return std::optional<FileMetadata>(*metadata);
}

OsResult<FileMetadata> file_metadata(const File& file) {
  // An empty path with AT_EMPTY_PATH makes statx describe the descriptor itself, whatever its name
  // is now.
  return metadata_at(file.handle().native(), "", AT_EMPTY_PATH);
}

}  // namespace qm::platform
