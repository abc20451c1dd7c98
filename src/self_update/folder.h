#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/environment.h"
#include "self_update/document.h"

namespace qm::self_update {

inline constexpr char kUpdaterFolderName[] = "QUELMARIN Launcher Updater";
inline constexpr char kReceiptFile[] = "receipt.json";
inline constexpr char kJobPrefix[] = "job-";
inline constexpr char kPartialInstaller[] = "installer.partial";
inline constexpr char kInstallerFile[] = "installer.exe";
inline constexpr char kEnvelopeFile[] = "envelope.json";
inline constexpr char kPreviousFile[] = "previous.exe";
inline constexpr char kHelperFile[] = "helper.exe";
inline constexpr char kJobFile[] = "job.json";
inline constexpr char kReadyFile[] = "ready";
inline constexpr char kFailureFile[] = "failure.txt";

// The hand-over from the install to the helper and the new launcher.
struct Job {
  Envelope envelope;
  std::string target;  // the launcher executable the update replaces
  std::uint32_t parent = 0;
  std::string original_hash;  // SHA-256 of `target` before the install
};

// The updater folder beside the data root, made (with its parents) when missing; absolute and
// normalised. Fails with the data root's text, "Небезопасный путь обновления" or "Не удалось
// создать каталог обновления".
Result<std::filesystem::path> updater_dir(const platform::Environment& env);

// Fails with "Небезопасный путь обновления" when the path or an existing folder above it is a
// symbolic link; a component that cannot be examined (one that does not exist) is passed over.
Result<void> ensure_no_reparse_points(const std::filesystem::path& path);

// Replaces a state file atomically through its "next" sibling ("receipt.json" -> "receipt.next",
// "ready" -> "ready.next"), created as a new file, flushed and renamed over the target.
Result<void> write_update_file(const std::filesystem::path& target, std::string_view bytes);

struct FileDigest {
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

// Hashes a file of at most 512 MiB in 64 KiB pieces.
Result<FileDigest> sha256_file(const std::filesystem::path& path);

// "receipt.json" of the updater folder; {0, ""} when there is none.
Result<Receipt> read_receipt(const std::filesystem::path& updater);

std::string serialize_receipt(const Receipt& receipt);
// Fails with "Повреждена история обновлений".
Result<Receipt> parse_receipt(std::string_view text);

// {"envelope":..,"target":..,"parent":..,"original_hash":..}; `target` must be valid UTF-8.
Result<std::string> serialize_job(const Job& job);
// The reader's own error text; each caller reports its own.
Result<Job> parse_job(std::string_view text);

// Whether `path` sits directly in `folder`: its parent equals the folder, component by component.
bool is_directly_in(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace qm::self_update
