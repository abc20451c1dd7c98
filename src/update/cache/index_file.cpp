#include <algorithm>
#include <string>

#include "common/file.h"
#include "common/json.h"
#include "common/json_record.h"
#include "common/json_write.h"
#include "update/base/file_helpers.h"
#include "update/base/release_path.h"
#include "update/cache/asset_cache.h"

namespace qm::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIndexPath = ".quelmarin/asset-index-v1.json";
constexpr std::size_t kMaxIndexBytes = 4194304;

constexpr std::string_view kIndexFields[] = {"records"};
constexpr RecordSpec kIndexSpec{"struct Index", kIndexFields, true, UnknownKeys::skip};
constexpr std::string_view kRecordFields[] = {"sha", "stamp", "verified"};
constexpr RecordSpec kRecordSpec{"struct Record", kRecordFields, true, UnknownKeys::skip};
constexpr std::string_view kStampFields[] = {"size", "modified", "created"};
constexpr RecordSpec kStampSpec{"struct Stamp", kStampFields, true, UnknownKeys::skip};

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
  if (value.is_null()) return std::optional<Uint128>();
  QM_TRY_ASSIGN(number, read_time(value));
  return std::optional<Uint128>(number);
}

Result<Stamp> read_stamp(const nlohmann::json& value) {
  RecordReader r(value, kStampSpec);
  Stamp stamp;
  stamp.size = r.get<std::uint64_t>("size");
  stamp.modified = r.get_with("modified", read_time);
  stamp.created = r.get_with("created", read_optional_time);
  return r.finish(stamp);
}

Result<Record> read_record(const nlohmann::json& value) {
  RecordReader r(value, kRecordSpec);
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

}  // namespace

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
  RecordReader r(value, kIndexSpec);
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
  const auto path = resolve_managed_path(data_root, kIndexPath);
  if (!path) return cache;
  auto file = File::open_read(path->string());
  if (!file) return cache;
  const auto text = file->read_all(kMaxIndexBytes);
  if (!text) return cache;
  if (auto records = read_index(*text)) cache->index_records = std::move(*records);
  return cache;
}

void save_asset_index(AssetCache& cache, const fs::path& data_root,
                      platform::FileOperations& files) {
  std::map<std::string, Record> assets;
  {
    std::lock_guard lock(cache.mutex);
    for (const auto& [path, record] : cache.verified_records) {
      if (is_asset_object_path(path)) assets.emplace(path, record);
    }
  }
  const auto path = resolve_managed_path(data_root, kIndexPath);
  if (!path) return;
  (void)write_file_atomically(*path, serialize_index(assets), files);
}

}  // namespace qm::update
