#include "self_update/folder.h"

#include <array>
#include <cerrno>
#include <mutex>

#include "common/encoding.h"
#include "common/hash.h"
#include "common/json.h"
#include "common/json_record.h"
#include "common/json_write.h"
#include "platform/atomic_write.h"
#include "platform/file.h"
#include "platform/file_operations.h"
#include "platform/own_process.h"
#include "platform/regular_file.h"
#include "self_update/messages.h"
#include "settings/data_root.h"

namespace qm::self_update {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kMaxHashedBytes = 536870912;  // 512 MiB
constexpr std::size_t kHashPiece = 65536;

constexpr std::string_view kReceiptFields[] = {"sequence", "version"};
constexpr RecordShape kReceiptShape{"struct Receipt", kReceiptFields, true};
constexpr std::string_view kJobFields[] = {"envelope", "target", "parent", "original_hash"};
constexpr RecordShape kJobShape{"struct Job", kJobFields, true};

}  // namespace

Result<void> ensure_no_reparse_points(const fs::path& path) {
  fs::path current = path;
  while (!current.empty()) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(current, error);
    if (!error && fs::is_symlink(status)) return fail(text(messages::kUnsafePath));
    fs::path parent = current.parent_path();
    if (parent == current) break;
    current = std::move(parent);
  }
  return {};
}

Result<fs::path> updater_dir(const platform::Environment& env) {
  QM_TRY_ASSIGN(root, settings::data_root(env));
  fs::path dir = (fs::path(root).parent_path() / kUpdaterFolderName).lexically_normal();
  QM_TRY(ensure_no_reparse_points(dir));
  platform::FileOperations& files = platform::system_file_operations();
  // A parent that cannot be made fails the folder's own make below.
  (void)files.make_directories(dir.parent_path());
  // Only this user may put programs here: the helper runs what the folder holds.
  if (auto made = files.make_directory(dir, 0700); made) {
    if (!files.set_permissions(dir, 0700)) return fail(text(messages::kCannotCreateUpdaterDir));
  } else if (made.error().code != EEXIST) {
    return fail(text(messages::kCannotCreateUpdaterDir));
  }
  std::error_code error;
  if (!fs::is_directory(dir, error)) return fail(text(messages::kCannotCreateUpdaterDir));
  return dir;
}

Result<void> write_update_file(const fs::path& target, std::string_view bytes) {
  // Writers of one process take turns, so one never meets another's sibling as a leftover.
  static std::mutex writers;
  std::lock_guard<std::mutex> lock(writers);
  QM_TRY(ensure_no_reparse_points(target));
  fs::path sibling = target;
  sibling.replace_extension("next");
  QM_TRY(ensure_no_reparse_points(sibling));
  // A sibling left by a write that was cut off (a crash, a kill, a full disk) would block this
  // file for good. A plain file of ours with one name is such a leftover and goes; a link or
  // anything else stays and fails the write below.
  if (platform::is_own_single_link_file(sibling.string())) {
    // One that cannot go fails the write below, which never reuses a sibling.
    (void)platform::system_file_operations().remove_file(sibling);
  }
  platform::AtomicWriteOptions options;
  options.temp_name = sibling.filename().string();
  options.mode = 0600;
  options.exclusive = true;
  auto written = platform::atomic_write(target.string(), bytes, options);
  if (written) return {};
  switch (written.error().step) {
    case platform::WriteStep::kCreate:
      return fail(text(messages::kCannotCreateFile));
    case platform::WriteStep::kWrite:
    case platform::WriteStep::kFlush:
      return fail(text(messages::kCannotSaveFile));
    case platform::WriteStep::kRename:
      return fail(text(messages::kCannotFinishFile));
    case platform::WriteStep::kSyncFolder:
      // The target holds the new bytes; only their durability after a power loss is in doubt.
      return {};
  }
  return {};
}

Result<FileDigest> sha256_file(const fs::path& path) {
  QM_TRY(ensure_no_reparse_points(path));
  auto file = platform::open_regular_file(path.string());
  if (!file) return fail(text(messages::kCannotOpenInstaller));
  Sha256 hasher;
  std::array<char, kHashPiece> buffer{};
  FileDigest digest;
  while (true) {
    auto read = file->read_some(buffer);
    if (!read) return fail(text(messages::kCannotHashInstaller));
    if (*read == 0) break;
    digest.size += *read;
    if (digest.size > kMaxHashedBytes) return fail(text(messages::kInstallerTooLarge));
    hasher.update(as_bytes(std::string_view(buffer.data(), *read)));
  }
  const Sha256Digest sum = hasher.finish();
  digest.sha256 = hex_encode(sum);
  return digest;
}

std::string serialize_receipt(const Receipt& receipt) {
  nlohmann::ordered_json value;
  value["sequence"] = receipt.sequence;
  value["version"] = receipt.version;
  return dump_compact(value);
}

Result<Receipt> parse_receipt(std::string_view bytes) {
  auto value = parse_json(bytes);
  if (!value) return fail(text(messages::kReceiptDamaged));
  RecordReader r(*value, kReceiptShape);
  Receipt receipt;
  receipt.sequence = r.get<std::uint64_t>("sequence");
  receipt.version = r.get<std::string>("version");
  auto read = r.finish(std::move(receipt));
  if (!read) return fail(text(messages::kReceiptDamaged));
  return std::move(*read);
}

Result<Receipt> read_receipt(const fs::path& updater) {
  const fs::path path = updater / kReceiptFile;
  QM_TRY(ensure_no_reparse_points(path));
  auto bytes = platform::read_file(path.string());
  if (!bytes) return fail(text(messages::kCannotReadReceipt));
  if (!*bytes) return Receipt{};
  return parse_receipt(**bytes);
}

Result<std::string> serialize_job(const Job& job) {
  QM_TRY_ASSIGN(envelope, serialize_signed_envelope(job.envelope));
  return "{\"envelope\":" + envelope + ",\"target\":" + dump_compact(nlohmann::json(job.target)) +
         ",\"parent\":" + std::to_string(job.parent) +
         ",\"original_hash\":" + dump_compact(nlohmann::json(job.original_hash)) + "}";
}

Result<Job> parse_job(std::string_view bytes) {
  JsonLimits limits;
  // The envelope is the job's first member (or position); only its manifest keeps repeated keys.
  limits.repeated_key_rule = [](std::span<const JsonStep> path, std::string_view) {
    if (path.empty()) return false;
    const JsonStep& first = path[0];
    const bool envelope = first.in_array ? first.index == 0 : first.key == "envelope";
    return envelope && inside_signed_manifest(path, 1);
  };
  QM_TRY_ASSIGN(value, parse_json(bytes, limits));
  RecordReader r(value, kJobShape);
  Job job;
  job.envelope = r.get_with("envelope", read_signed_envelope);
  job.target = r.get<std::string>("target");
  job.parent = r.get<std::uint32_t>("parent");
  job.original_hash = r.get<std::string>("original_hash");
  return r.finish(std::move(job));
}

bool is_directly_in(const fs::path& path, const fs::path& folder) {
  if (!path.has_parent_path() || !path.has_filename()) return false;
  return path.parent_path() == folder;
}

}  // namespace qm::self_update
