/*
 * Writes a file by filling a sibling temporary and renaming it over the target, so readers see
 * either the old content or the whole new content. The steps run in order: create, write, optional
 * flush, close, rename, then an optional folder sync. A failure reports the step that stopped it.
 */
#include "platform/atomic_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/os_error.h"
#include "platform/file.h"

namespace qm::platform {
namespace {

// Gives the folder to sync after the rename: "a/b" gives "a", "/b" gives "/", and a bare "b" gives
// ".".
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the temporary in the target's folder; with no temp_name, "/d/x.json" gives
// "/d/x.json.next".
std::string temp_path_for(const std::string& target, const std::string& temp_name) {
  const std::string name = temp_name.empty() ? name_of(target) + ".next" : temp_name;
  const auto slash = target.rfind('/');
  return slash == std::string::npos ? name : target.substr(0, slash + 1) + name;
}

std::unexpected<WriteFailure> failed(WriteStep step, std::string text) {
  return std::unexpected<WriteFailure>(WriteFailure{step, std::move(text)});
}

// Writes the sibling; on failure reports the step and leaves the file for the caller to remove.
std::expected<void, WriteFailure> write_temp(const std::string& temp, std::string_view bytes,
                                             const AtomicWriteOptions& options) {
  auto file = options.exclusive ? File::create_new(temp, options.mode)
                                : File::open_write(temp, options.mode);
  if (!file) return failed(WriteStep::kCreate, file.error());
  if (auto written = file->write_all(bytes); !written) {
    return failed(WriteStep::kWrite, temp + ": " + written.error());
  }
  if (options.flush) {
    if (auto synced = file->sync(); !synced) {
      return failed(WriteStep::kFlush, temp + ": " + synced.error());
    }
  }
  // Close is checked too, because delayed write errors may surface only there; such an error
  // counts as a flush failure.
  if (auto closed = file->close(); !closed) {
    return failed(WriteStep::kFlush, temp + ": " + closed.error());
  }
  return {};
}

}  // namespace

std::expected<void, WriteFailure> atomic_write(const std::string& target, std::string_view bytes,
                                               const AtomicWriteOptions& options) {
  // A slash would put the temporary outside the target's folder, so the name is refused before
  // anything is created.
  if (options.temp_name.find('/') != std::string::npos) {
    return failed(WriteStep::kCreate, "temporary name must not contain '/': " + options.temp_name);
  }
  const std::string temp = temp_path_for(target, options.temp_name);
  auto outcome = write_temp(temp, bytes, options);
  // The rename runs only once the temporary has been written and closed without error, and it
  // replaces an existing target in one step.
  if (outcome && ::rename(temp.c_str(), target.c_str()) != 0) {
    outcome =
        failed(WriteStep::kRename, describe_os_error("rename " + temp + " to " + target, errno));
  }
  if (!outcome) {
    // With exclusive creation, a create failure may mean another file holds the name, so that file
    // is left alone; any later failure leaves behind a temporary this call made.
    const bool ours = !(options.exclusive && outcome.error().step == WriteStep::kCreate);
    if (options.remove_temp_on_failure && ours) ::unlink(temp.c_str());
    return outcome;
  }
  // The folder sync makes the rename itself durable, and it runs only after the rename succeeded.
  if (options.flush) {
    if (auto synced = sync_directory(folder_of(target)); !synced) {
      return failed(WriteStep::kSyncFolder, synced.error());
    }
  }
  return {};
}

Result<void> sync_directory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(describe_os_error("open folder " + path, errno));
  File folder(fd);
  if (auto synced = folder.sync(); !synced) return fail(path + ": " + synced.error());
  return folder.close();
}

}  // namespace qm::platform
