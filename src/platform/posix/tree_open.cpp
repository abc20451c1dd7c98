#include "platform/tree_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

#include "common/os_error.h"
#include "platform/posix/metadata_of.h"

namespace qm::platform {
namespace {

// O_NONBLOCK only matters for the open itself: a FIFO opened for reading would otherwise wait
// for a writer. Reads of a regular file ignore it.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
// O_PATH with O_NOFOLLOW names a link itself, which O_DIRECTORY then refuses.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A descriptor, or the errno of the call that failed.
struct Opened {
  int fd = -1;
  int error = 0;
};

Opened opened_or_errno(long fd) {
  if (fd < 0) return {-1, errno};
  return {static_cast<int>(fd), 0};
}

long call_openat2(int dir, const char* path, std::uint64_t flags, std::uint64_t resolve) {
  open_how how{};
  how.flags = flags;
  how.resolve = resolve;
  return ::syscall(SYS_openat2, dir, path, &how, sizeof(how));
}

bool is_plain_relative(std::string_view relative) {
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relative.find('/', start);
    const std::string_view component = relative.substr(start, slash - start);
    if (component.empty() || component == "." || component == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// `last_flags` open the last component.
Opened open_by_components(int root, std::string_view relative, int last_flags) {
  File folder;
  int dir = root;
  std::size_t start = 0;
  for (std::size_t slash = relative.find('/'); slash != std::string_view::npos;
       slash = relative.find('/', start)) {
    const std::string component(relative.substr(start, slash - start));
    const Opened next = opened_or_errno(::openat(dir, component.c_str(), kFolderFlags));
    if (next.fd < 0) return next;
    folder = File(Handle(next.fd));
    dir = folder.handle().native();
    start = slash + 1;
  }
  const std::string last(relative.substr(start));
  return opened_or_errno(::openat(dir, last.c_str(), last_flags));
}

Opened open_by_kernel(int root, std::string_view relative, int flags) {
  // The terminated copy the call needs, in a buffer each thread keeps: a check opens thousands
  // of files one after another.
  thread_local std::string path;
  path.assign(relative);
  const Opened opened = opened_or_errno(
      call_openat2(root, path.c_str(), flags, RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH));
  if (opened.error == ENOSYS || opened.error == E2BIG) {
    return open_by_components(root, relative, flags);
  }
  return opened;
}

Opened open_below(const File& root, std::string_view relative, int flags, TreeWalk walk) {
  if (!is_plain_relative(relative)) return {-1, EINVAL};
  return walk == TreeWalk::kKernel ? open_by_kernel(root.handle().native(), relative, flags)
                                   : open_by_components(root.handle().native(), relative, flags);
}

}  // namespace

OsResult<File> open_tree_root(const std::string& path) {
  const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(OsError{"open", errno, path});
  return File(Handle(fd));
}

OpenedBelow open_regular_below(const File& root, std::string_view relative, TreeWalk walk) {
  OpenedBelow result;
  const Opened opened = open_below(root, relative, kReadFlags, walk);
  if (opened.fd < 0) {
    if (opened.error == ENOENT) result.outcome = BelowOutcome::kMissing;
    return result;
  }
  File file{Handle(opened.fd)};
  auto metadata = file_metadata(file);
  if (!metadata || metadata->kind != FileKind::kRegular) return result;
  result.outcome = BelowOutcome::kOpened;
  result.file = std::move(file);
  result.metadata = *metadata;
  return result;
}

File open_folder_below(const File& root, std::string_view relative, TreeWalk walk) {
  const Opened opened = open_below(root, relative, kFolderFlags, walk);
  if (opened.fd < 0) return {};
  return File(Handle(opened.fd));
}

bool is_folder_below(const File& root, std::string_view relative, const File& folder) {
  const File now = open_folder_below(root, relative);
  if (!now.is_open()) return false;
  const auto now_metadata = file_metadata(now);
  const auto folder_metadata = file_metadata(folder);
  return now_metadata && folder_metadata && now_metadata->identity == folder_metadata->identity;
}

std::optional<FileMetadata> owned_regular_file_in(const File& folder, std::string_view name) {
  // The terminated copy of the name; a longer one is no name the system allows.
  char terminated[NAME_MAX + 1];
  if (name.empty() || name.size() > NAME_MAX || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return std::nullopt;
  }
  name.copy(terminated, name.size());
  terminated[name.size()] = '\0';
  struct statx info {};
  const unsigned wanted =
      STATX_TYPE | STATX_MODE | STATX_UID | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_INO;
  if (::statx(folder.handle().native(), terminated, AT_SYMLINK_NOFOLLOW, wanted, &info) != 0) {
    return std::nullopt;
  }
  // The user of a process never changes in this program, so it is asked once.
  static const uid_t user = ::geteuid();
  if (!S_ISREG(info.stx_mode) || info.stx_uid != user || (info.stx_mode & S_IRUSR) == 0) {
    return std::nullopt;
  }
  return metadata_of(info);
}

bool exists_without_links(const std::string& path) {
  const long fd = call_openat2(AT_FDCWD, path.c_str(), O_PATH | O_CLOEXEC, RESOLVE_NO_SYMLINKS);
  if (fd < 0) return false;
  ::close(static_cast<int>(fd));
  return true;
}

}  // namespace qm::platform
