#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qm {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // Hyphenated lower-case form: "0f8fad5b-d9cb-469f-a165-70867728950e".
  std::string to_string() const;

  auto operator<=>(const Uuid&) const = default;
};

// Accepts the four usual text forms, hexadecimal digits and the prefix's letters of either case:
// "0f8fad5bd9cb469fa16570867728950e", "0f8fad5b-d9cb-469f-a165-70867728950e",
// "{0f8fad5b-d9cb-469f-a165-70867728950e}" and "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e".
// Nothing else: no white space, no other grouping.
Result<Uuid> parse_uuid(std::string_view text);

// A random (version 4) UUID from the system's secure random source.
Uuid random_uuid();

// A name-based (version 3) UUID from the MD5 of `name`, without a namespace, as Java's
// UUID.nameUUIDFromBytes makes it (Minecraft's offline player ids: "OfflinePlayer:" + name).
Uuid name_uuid_from_bytes(std::span<const std::uint8_t> name);

}  // namespace qm
