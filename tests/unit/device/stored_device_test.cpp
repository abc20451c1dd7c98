/*
 * Checks how a device record is written, read and judged, and how it is kept in a credential
 * store. kRecord is the exact compact JSON of good_device(), so the writing, reading and storing
 * tests all compare against the same text. record_of_size pads a minimal record to an exact byte
 * count, which probes the 2560-byte limit that both reading and storing enforce. The credential
 * test runs as one sequence on a single in-memory store. Each step there depends on what the steps
 * before it left in the store, and on failure switches that stay set once turned on.
 */
#include "device/stored_device.h"

#include <gtest/gtest.h>

#include <string>

#include "device/credential.h"
#include "device/messages.h"
#include "tests/support/memory_credential_store.h"

namespace qm::device {
namespace {

const std::string kBase = "https://api.quelmarin.test/";
const std::string kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kSecret(43, 'S');
// This is the text write_stored_device must produce for good_device(): keys in declaration order,
// no whitespace, and revokePending as a JSON boolean.
const std::string kRecord = R"({"deviceId":")" + kId + R"(","secret":")" + kSecret +
                            R"(","endpoint":")" + kBase + R"(","revokePending":false})";

StoredDevice good_device() { return {kId, kSecret, kBase, false}; }

// A record whose stored form is exactly `size` bytes, padded in the endpoint.
std::string record_of_size(std::size_t size) {
  // The template is 64 bytes long, so `size` must be at least 64; a smaller value would make `size
  // - text.size()` wrap around.
  std::string text = R"({"deviceId":"a","secret":"b","endpoint":"","revokePending":true})";
  // The search finds the closing quote of the empty endpoint value, so the padding lands inside
  // that string. For 2560, this inserts 2496 'e' bytes.
  return text.insert(text.find(R"(","revokePending)"), std::string(size - text.size(), 'e'));
}

TEST(StoredDevice, WritesTheCompactRecordInDeclaredOrder) {
  EXPECT_EQ(write_stored_device(good_device()).value(), kRecord);
  // A secret holding a byte that is not valid UTF-8 makes writing fail instead of producing a
  // record.
  EXPECT_FALSE(write_stored_device({kId, "bad \xff", kBase, false}));
}

TEST(StoredDevice, ReadsOnlyWellFormedRecords) {
  // Trailing whitespace is tolerated, but any other trailing byte is refused, as are a leading
  // byte order mark, repeated keys and wrong value types. Unknown keys, a different key order and
  // the four-element array form are all accepted.
  const struct {
    const char* name;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"record", kRecord, true},
      {"trailing CR LF", kRecord + "\r\n", true},
      {"trailing spaces and tab", kRecord + "  \t", true},
      {"trailing letter", kRecord + "x", false},
      {"trailing NUL", kRecord + std::string(1, '\0'), false},
      {"byte order mark", "\xEF\xBB\xBF" + kRecord, false},
      {"extra key", R"({"x":1,"deviceId":"a","secret":"b","endpoint":"c","revokePending":true})",
       true},
      {"keys in another order",
       R"({"revokePending":true,"endpoint":"c","secret":"b","deviceId":"a"})", true},
      {"missing key", R"({"deviceId":"a","secret":"b","endpoint":"c"})", false},
      {"repeated key",
       R"({"deviceId":"a","deviceId":"a","secret":"b","endpoint":"c","revokePending":true})",
       false},
      {"wrong type", R"({"deviceId":"a","secret":"b","endpoint":"c","revokePending":"true"})",
       false},
      {"array of four", R"(["a","b","c",false])", true},
      {"array of three", R"(["a","b","c"])", false},
      {"empty", "", false},
      {"not JSON", "device", false},
      {"2560 bytes", record_of_size(2560), true},
      {"2561 bytes", record_of_size(2561), false},
  };
  for (const auto& c : cases) {
    auto device = parse_stored_device(c.bytes);
    EXPECT_EQ(device.has_value(), c.ok) << c.name;
    // The error is read only when the parse really failed, so a case that wrongly succeeds is
    // reported by the has_value check alone.
    if (!c.ok && !device) {
      // Every refused record gets this same message, whatever the reason was.
      EXPECT_EQ(device.error(), messages::kInvalidSecureCredential) << c.name;
    }
  }
  // Parsing kRecord gives back good_device(), which closes the round trip with the writing test.
  EXPECT_EQ(parse_stored_device(kRecord).value(), good_device());
}

TEST(StoredDevice, BelongsToTheBaseOnlyWithUsableForms) {
  // Each case is good_device() with a single field changed, so a failure points at that one field.
  auto with = [](auto change) {
    StoredDevice device = good_device();
    change(device);
    return device;
  };
  const struct {
    const char* name;
    StoredDevice device;
    bool ok;
  } cases[] = {
      {"good", good_device(), true},
      {"revoke pending", with([](auto& d) { d.revoke_pending = true; }), true},
      {"endpoint without slash", with([](auto& d) { d.endpoint.pop_back(); }), false},
      {"secret of 42", with([](auto& d) { d.secret.pop_back(); }), false},
      {"secret of 44", with([](auto& d) { d.secret += "x"; }), false},
      {"secret with +", with([](auto& d) { d.secret[0] = '+'; }), false},
      {"secret with /", with([](auto& d) { d.secret[0] = '/'; }), false},
      {"id of 32 digits", with([](auto& d) { d.device_id = "0F8FAD5BD9CB469FA16570867728950E"; }),
       true},
      {"id in braces", with([](auto& d) { d.device_id = "{" + kId + "}"; }), true},
      {"id as URN", with([](auto& d) { d.device_id = "urn:uuid:" + kId; }), true},
      {"id with a leading space", with([](auto& d) { d.device_id = " " + kId; }), false},
      {"id not a UUID", with([](auto& d) { d.device_id = "device-1"; }), false},
  };
  // For the given base, only a 43-character secret passes, and only without '+' or '/'. Dropping
  // the endpoint's last slash fails. The id may be hyphenated, 32 hex digits, braced or in
  // urn:uuid: form, but not padded. revoke_pending has no effect on the result.
  for (const auto& c : cases) EXPECT_EQ(is_device_for_endpoint(c.device, kBase), c.ok) << c.name;
}

TEST(StoredDevice, NamesTheCredentialAfterTheBaseDigest) {
  // The standard SHA-256 test vector of "abc".
  EXPECT_EQ(device_credential_target("abc"),
            "QUELMARIN:Launcher:Device:v1:"
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The target is a fixed prefix followed by the lowercase hex SHA-256 of the base. The same base
  // therefore always gives the same name, and a different base gives a different one.
  EXPECT_EQ(device_credential_target(kBase), device_credential_target(kBase));
  EXPECT_NE(device_credential_target(kBase), device_credential_target("https://other.test/"));
}

TEST(DeviceCredential, LoadsStoresAndDeletesThroughTheStore) {
  test::MemoryCredentialStore store;
  const auto target = device_credential_target(kBase);
  // On an empty store, loading succeeds with no device, and deleting an absent entry also counts
  // as success.
  EXPECT_FALSE(load_device_credential(store, target, platform::Prompt::kDeny).value());
  EXPECT_TRUE(delete_device_credential(store, target, platform::Prompt::kDeny));

  ASSERT_TRUE(store_device_credential(store, target, good_device()));
  EXPECT_EQ(store.get(target), kRecord);
  EXPECT_EQ(load_device_credential(store, target, platform::Prompt::kDeny).value(), good_device());

  // Too long to store: refused, and the previous credential stays as it was.
  StoredDevice huge = good_device();
  // A 2600-byte endpoint alone pushes the record past the 2560-byte limit.
  huge.endpoint = std::string(2600, 'e');
  EXPECT_EQ(store_device_credential(store, target, huge).error(), messages::kInvalidCredentialSize);
  EXPECT_EQ(store.get(target), kRecord);

  // A bad record is reported and left in place.
  store.put(target, kRecord + "x");
  EXPECT_EQ(load_device_credential(store, target, platform::Prompt::kDeny).error(),
            messages::kInvalidSecureCredential);
  EXPECT_EQ(store.get(target), kRecord + "x");

  // Each failure switch maps to its own message. The switches stay on, so the store and delete
  // calls below also run with loads failing.
  store.fail_loads(true);
  EXPECT_EQ(load_device_credential(store, target, platform::Prompt::kDeny).error(),
            messages::kStorageUnavailable);
  store.fail_stores(true);
  EXPECT_EQ(store_device_credential(store, target, good_device()).error(),
            messages::kStorageFailed);
  store.fail_removals(true);
  EXPECT_EQ(delete_device_credential(store, target, platform::Prompt::kDeny).error(),
            messages::kRemovalFailed);
}

}  // namespace
}  // namespace qm::device
