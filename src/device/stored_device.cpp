/*
 * Converts device credentials between StoredDevice and their stored JSON bytes, names the store
 * entry for each backend base, and checks whether a record fits a base. Writing rejects invalid
 * UTF-8 before serialising; parsing rejects empty, oversized, BOM-prefixed or NUL-bearing input
 * before the JSON reader sees it.
 */
#include "device/stored_device.h"

#include "account/url_safe_token.h"
#include "common/encoding.h"
#include "common/hash.h"
#include "common/json.h"
#include "common/json_record.h"
#include "common/json_write.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "device/messages.h"

namespace qm::device {
namespace {

constexpr std::string_view kTargetPrefix = "QUELMARIN:Launcher:Device:v1:";

constexpr std::string_view kFields[] = {"deviceId", "secret", "endpoint", "revokePending"};
constexpr RecordShape kStoredDeviceShape{"struct StoredDevice", kFields, true, UnknownKeys::skip};

}  // namespace

std::string device_credential_target(std::string_view base_text) {
  // The name's length does not depend on the base's length or characters: every base maps to the
  // prefix plus 64 hex digits.
  return std::string(kTargetPrefix) + sha256_hex(as_bytes(base_text));
}

Result<StoredDevice> read_stored_device(const nlohmann::json& value) {
  RecordReader r(value, kStoredDeviceShape);
  StoredDevice device{.device_id = r.get<std::string>("deviceId"),
                      .secret = r.get<std::string>("secret"),
                      .endpoint = r.get<std::string>("endpoint"),
                      .revoke_pending = r.get<bool>("revokePending")};
  return r.finish(std::move(device));
}

Result<std::string> write_stored_device(const StoredDevice& device) {
  // The writer would put U+FFFD in place of bad UTF-8; a changed secret must never be stored.
  for (const auto* text : {&device.device_id, &device.secret, &device.endpoint}) {
    if (!is_valid_utf8(*text)) return fail(messages::kStorageFailed);
  }
  // ordered_json keeps insertion order, which gives the fixed key order the header promises.
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["deviceId"] = device.device_id;
  record["secret"] = device.secret;
  record["endpoint"] = device.endpoint;
  record["revokePending"] = device.revoke_pending;
  return dump_compact(record);
}

Result<StoredDevice> parse_stored_device(std::string_view bytes) {
  // For example, 0 or 2561 bytes fail at once, while 2560 goes on.
  if (bytes.empty() || bytes.size() > kMaxStoredDeviceBytes)
    return fail(messages::kInvalidSecureCredential);
  // The JSON reader skips a byte order mark, and its lexer takes a NUL byte for the end of the
  // text; the stored form never holds either.
  if (bytes.starts_with("\xEF\xBB\xBF") || bytes.find('\0') != std::string_view::npos) {
    return fail(messages::kInvalidSecureCredential);
  }
  auto value = parse_json(bytes);
  if (!value) return fail(messages::kInvalidSecureCredential);
  auto device = read_stored_device(*value);
  // Every failure, whether in the JSON or in the record, collapses into the one message, so the
  // caller cannot tell them apart.
  if (!device) return fail(messages::kInvalidSecureCredential);
  return device;
}

bool is_url_safe_token_43(std::string_view text) { return account::is_token_text(text, 43, 43); }

bool is_device_for_endpoint(const StoredDevice& device, std::string_view base_text) {
  // Checks run cheapest first; a base mismatch skips the UUID and token checks.
  return device.endpoint == base_text && parse_uuid(device.device_id).has_value() &&
         is_url_safe_token_43(device.secret);
}

}  // namespace qm::device
