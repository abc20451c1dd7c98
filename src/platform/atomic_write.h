#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/expected.h"
#include "common/os_error.h"
#include "platform/file_operations.h"

namespace qm::platform {

// The step of an atomic write that failed, so callers can map it to their own texts.
enum class WriteStep {
  kCreate,      // the temporary sibling could not be created
  kWrite,       // writing its bytes failed
  kFlush,       // fsync of the sibling failed
  kRename,      // the sibling could not replace the target; the target is unchanged
  kSyncFolder,  // the target already holds the new bytes, but the folder could not be synced
};

struct WriteFailure {
  WriteStep step;
  OsError error;
};

using WriteResult = Expected<void, WriteFailure>;

struct AtomicWriteOptions {
  // Name of the temporary file beside the target (no '/'); empty means "<target name>.next".
  std::string temp_name;
  // Flushes the sibling before the rename and the folder after it. Without the flush a crash
  // shortly after the rename can leave an empty or partial target on delayed-allocation file
  // systems; only leave it off for files whose loss after a crash is acceptable.
  bool flush = true;
  // Removes the sibling when a step before the rename fails.
  bool remove_temp_on_failure = true;
  unsigned mode = 0644;
  // The sibling must not exist yet: it is created as a new file, so a write never reuses a file
  // it did not make. A sibling found in place fails the create step and stays untouched.
  bool exclusive = false;
};

// Replaces `target` with `bytes` so that a reader (or a crash) sees either the old or the new
// content, never a mix: write a sibling, optionally flush it, rename it over the target, and
// (flushed) sync the folder. Every change goes through `files`; the sibling is never opened
// through a symbolic link.
WriteResult atomic_write(FileOperations& files, const std::filesystem::path& target,
                         std::string_view bytes, const AtomicWriteOptions& options = {});

// The same through the operating system's own file operations.
WriteResult atomic_write(const std::filesystem::path& target, std::string_view bytes,
                         const AtomicWriteOptions& options = {});

// "rename /a/x.next: No such file or directory" for logs.
std::string describe(const WriteFailure& failure);

}  // namespace qm::platform
