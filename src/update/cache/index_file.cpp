/*
 * Reads and writes the stamp cache at .quelmarin/asset-index-v1.json under the data root.
 * serialize_index writes one fixed compact form from a sorted map; read_index_records first tries
 * read_compact_index, a byte-exact parser of that form, and falls back to the JSON reader
 * read_index for any other text. load_asset_index turns every problem into an empty cache, and
 * save_asset_index keeps only asset-object records from verified_records and ignores a failed
 * write.
 */
#include <algorithm>
#include <charconv>
#include <string>

#include "common/json.h"
#include "common/json_record.h"
#include "common/json_write.h"
#include "platform/file.h"
#include "platform/regular_file.h"
#include "update/base/file_helpers.h"
#include "update/base/release_path.h"
#include "update/cache/asset_cache.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIndexPath = ".quelmarin/asset-index-v1.json";
constexpr std::size_t kMaxIndexBytes = 4194304;

constexpr std::string_view kIndexFields[] = {"records"};
constexpr RecordShape kIndexShape{"struct Index", kIndexFields, true, UnknownKeys::skip};
constexpr std::string_view kRecordFields[] = {"sha", "stamp", "verified"};
constexpr RecordShape kRecordShape{"struct Record", kRecordFields, true, UnknownKeys::skip};
constexpr std::string_view kStampFields[] = {"size", "modified", "created"};
constexpr RecordShape kStampShape{"struct Stamp", kStampFields, true, UnknownKeys::skip};

// std::to_string has no 128-bit overload, so digits are built from the lowest up, each inserted at
// the front: 1205 gives "5", "05", "205", "1205".
std::string decimal(Uint128 value) {
  if (value == 0) return "0";
  std::string digits;
  while (value > 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  }
  return digits;
}

// Nanoseconds since 1970 stay below 2^64 until 2554; a larger number reaches the reader as a
// double and makes the file unreadable (it is only a cache).
Result<Uint128> read_time(const nlohmann::json& value) {
  QM_TRY_ASSIGN(number, read_integer<std::uint64_t>(value));
  return static_cast<Uint128>(number);
}

Result<std::optional<Uint128>> read_optional_time(const nlohmann::json& value) {
  // A null created time reads as absent, matching the "null" serialize_index writes when no birth
  // time is known.
  if (value.is_null()) return std::optional<Uint128>();
  QM_TRY_ASSIGN(number, read_time(value));
  return std::optional<Uint128>(number);
}

Result<Stamp> read_stamp(const nlohmann::json& value) {
  RecordReader r(value, kStampShape);
  Stamp stamp;
  stamp.size = r.get<std::uint64_t>("size");
  stamp.modified = r.get_with("modified", read_time);
  stamp.created = r.get_with("created", read_optional_time);
  return r.finish(stamp);
}

Result<Record> read_record(const nlohmann::json& value) {
  RecordReader r(value, kRecordShape);
  Record record;
  record.sha = r.get<std::string>("sha");
  record.stamp = r.get_with("stamp", read_stamp);
  record.verified = r.get<std::uint64_t>("verified");
  return r.finish(std::move(record));
}

// A path repeated in "records" keeps its later record, and an unknown key may repeat anywhere
// (it is skipped); a known key of the index, a record or a stamp that occurs twice makes the
// file unreadable.
bool may_repeat(std::span<const JsonStep> path, std::string_view key) {
  const auto known = [&](std::span<const std::string_view> fields) {
    return std::find(fields.begin(), fields.end(), key) != fields.end();
  };
  const auto is_records = [](const JsonStep& step) {
    return step.in_array ? step.index == 0 : step.key == "records";
  };
  const auto is_stamp = [](const JsonStep& step) {
    return step.in_array ? step.index == 1 : step.key == "stamp";
  };
  // Depth picks the level: 0 is the top object, 1 the map of paths, 2 a record, 3 its stamp. In
  // {"records":{"a":{"stamp":{"size":1,"size":2}}}} the second "size" sits at depth 3 below
  // records and stamp and is a known field, so this returns false and the file is refused.
  switch (path.size()) {
    case 0:
      return !known(kIndexFields);
    case 1:
      return is_records(path[0]);  // the map from path to record
    case 2:
      return !is_records(path[0]) || !known(kRecordFields);
    case 3:
      return !is_records(path[0]) || !is_stamp(path[2]) || !known(kStampFields);
    default:
      return true;
  }
}

// A cursor over the compact form; each step returns false at the first difference.
class CompactCursor {
 public:
  explicit CompactCursor(std::string_view text) : rest_(text) {}

  bool literal(std::string_view expected) {
    if (!rest_.starts_with(expected)) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }

  // A string of printable ASCII without quote or backslash: what the writer never escapes.
  bool plain_string(std::string& out) {
    if (!literal("\"")) return false;
    std::size_t n = 0;
    while (n < rest_.size() && rest_[n] != '"') {
      const char c = rest_[n];
      // Bytes at or above 0x80 fail whether char is signed (they are negative, so below 0x20) or
      // unsigned (above 0x7e).
      if (c < 0x20 || c > 0x7e || c == '\\') return false;
      ++n;
    }
    // No closing quote before the end of the text: the string is cut, so the compact form is
    // refused.
    if (n == rest_.size()) return false;
    out.assign(rest_.substr(0, n));
    rest_.remove_prefix(n + 1);
    return true;
  }

  // Plain decimal within 64 bits, no leading zero, no sign, no fraction or exponent.
  bool number(std::uint64_t& out) {
    std::size_t n = 0;
    while (n < rest_.size() && rest_[n] >= '0' && rest_[n] <= '9') ++n;
    // "0" passes but "012" does not, and a leading '-' leaves n at 0; this is the form
    // std::to_string writes.
    if (n == 0 || (n > 1 && rest_[0] == '0')) return false;
    if (n < rest_.size() && (rest_[n] == '.' || rest_[n] == 'e' || rest_[n] == 'E')) return false;
    // NOLINTNEXTLINE(bugprone-suspicious-stringview-data-usage): from_chars stops at the given end
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + n, out);
    // A run of digits above 2^64 - 1, such as 18446744073709551616, fails here with an
    // out-of-range error.
    if (error != std::errc() || end != rest_.data() + n) return false;
    rest_.remove_prefix(n);
    return true;
  }

  bool peek(char c) const { return !rest_.empty() && rest_.front() == c; }
  bool at_end() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// About how many bytes one record takes in the compact form.
constexpr std::size_t kRecordBytes = 200;

}  // namespace

std::optional<IndexRecords> read_compact_index(std::string_view text) {
  CompactCursor in(text);
  // Any space, reordered key or other spelling fails this exact prefix, and read_index_records
  // then falls back to the JSON reader.
  if (!in.literal(R"({"records":{)")) return std::nullopt;
  IndexRecords out;
  out.reserve(text.size() / kRecordBytes);
  // An empty map, {"records":{}}, skips the loop and goes straight to the closing braces.
  if (!in.peek('}')) {
    std::string path;
    do {
      Record record;
      std::uint64_t modified = 0;
      // Keys must come in the exact order serialize_index writes them: sha, then stamp with size,
      // modified and created, then verified.
      if (!in.plain_string(path) || !in.literal(R"(:{"sha":)") || !in.plain_string(record.sha) ||
          !in.literal(R"(,"stamp":{"size":)") || !in.number(record.stamp.size) ||
          !in.literal(R"(,"modified":)") || !in.number(modified) || !in.literal(R"(,"created":)")) {
        return std::nullopt;
      }
      record.stamp.modified = modified;
      // created is either the literal null, leaving the optional empty, or a number.
      if (!in.literal("null")) {
        std::uint64_t created = 0;
        if (!in.number(created)) return std::nullopt;
        record.stamp.created = created;
      }
      if (!in.literal(R"(},"verified":)") || !in.number(record.verified) || !in.literal("}")) {
        return std::nullopt;
      }
      // A repeated path keeps its later record, as in the lenient reader.
      out.insert_or_assign(path, std::move(record));
    } while (in.literal(","));
  }
  // Even a trailing newline after the closing braces refuses the fast form.
  if (!in.literal("}}") || !in.at_end()) return std::nullopt;
  return out;
}

Result<IndexRecords> read_index_records(std::string_view text) {
  if (auto compact = read_compact_index(text)) return std::move(*compact);
  QM_TRY_ASSIGN(records, read_index(text));
  IndexRecords out;
  out.reserve(records.size());
  for (auto& [path, record] : records) out.emplace(path, std::move(record));
  return out;
}

// The std::map hands records over sorted by path, so the same records always give the same bytes.
// Strings go through dump_compact for JSON escaping; read_compact_index refuses any escaped
// string, which sends such a file to the lenient reader.
std::string serialize_index(const std::map<std::string, Record>& records) {
  std::string out = "{\"records\":{";
  bool first = true;
  for (const auto& [path, record] : records) {
    if (!first) out += ',';
    first = false;
    out += dump_compact(nlohmann::json(path));
    out += ":{\"sha\":" + dump_compact(nlohmann::json(record.sha));
    out += ",\"stamp\":{\"size\":" + std::to_string(record.stamp.size);
    out += ",\"modified\":" + decimal(record.stamp.modified);
    out += ",\"created\":" + (record.stamp.created ? decimal(*record.stamp.created) : "null");
    out += "},\"verified\":" + std::to_string(record.verified) + "}";
  }
  out += "}}";
  return out;
}

Result<std::map<std::string, Record>> read_index(std::string_view text) {
  QM_TRY_ASSIGN(value, parse_json(text, {.repeated_key_rule = may_repeat}));
  RecordReader r(value, kIndexShape);
  const nlohmann::json* records = r.find("records");
  if (!r.ok()) return fail(r.error());
  if (records == nullptr || !records->is_object()) return fail("records");
  std::map<std::string, Record> out;
  for (const auto& [path, item] : records->items()) {
    QM_TRY_ASSIGN(record, read_record(item));
    out[path] = std::move(record);
  }
  return out;
}

std::unique_ptr<AssetCache> load_asset_index(const fs::path& data_root, bool full_check,
                                             const Clock& clock) {
  auto cache = std::make_unique<AssetCache>();
  cache->full_check = full_check;
  cache->clock = &clock;
  if (full_check) return cache;
  // Going through resolve_managed_path refuses the index when .quelmarin or the file itself is a
  // symbolic link; any refusal leaves the cache empty.
  const auto path = resolve_managed_path(data_root, kIndexPath);
  if (!path) return cache;
  auto file = platform::open_regular_file(path->string());
  if (!file) return cache;
  // The read is limited to kMaxIndexBytes, 4 MiB (4194304 bytes).
  const auto text = file->read_all(kMaxIndexBytes);
  if (!text) return cache;
  // A text neither reader accepts leaves index_records empty, with no error reported.
  if (auto records = read_index_records(*text)) cache->index_records = std::move(*records);
  return cache;
}

void save_asset_index(AssetCache& cache, const fs::path& data_root,
                      platform::FileOperations& files) {
  std::map<std::string, Record> assets;
  // Records are copied under the lock of verified_records; only asset-object paths are kept, and
  // the std::map sorts them for serialize_index.
  cache.verified_records.update([&](const IndexRecords& verified) {
    for (const auto& [path, record] : verified) {
      if (is_asset_object_path(path)) assets.emplace(path, record);
    }
  });
  const auto path = resolve_managed_path(data_root, kIndexPath);
  // A refused path skips saving, and the result of the write below is dropped: a failure only
  // costs the cache.
  if (!path) return;
  (void)write_file_atomically(*path, serialize_index(assets), files);
}

}  // namespace qm::update
