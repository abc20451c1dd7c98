/*
 * Tests the status ping encoding: the variable-length integers, the three framed requests a status
 * query sends, and the parsing of a status response into player counts. Each failure is checked by
 * its exact text. status_body builds responses in the shape the server sends: packet id 0 followed
 * by a length-prefixed JSON string.
 */
#include "server_status/ping_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::server_status {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes packet id 0x00, then the JSON byte count as a VarInt, then the JSON bytes; the count is
// in bytes, not characters.
Bytes status_body(const std::string& json) {
  Bytes body{0x00};
  write_varint(body, static_cast<std::uint32_t>(json.size()));
  body.insert(body.end(), json.begin(), json.end());
  return body;
}

// Seven bits per byte, low bits first, with the top bit set while more bytes follow: 25565 is
// 0x63DD, whose low seven bits 0x5D become 0xDD, the remaining 199 gives 0xC7, and 1 gives 0x01.
// Decoding must also move the cursor past exactly the bytes written.
TEST(VarInt, EncodesAndDecodesTheReferenceValues) {
  const std::vector<std::pair<std::uint32_t, Bytes>> cases = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {255, {0xFF, 0x01}},
      {767, {0xFF, 0x05}},
      {25565, {0xDD, 0xC7, 0x01}},
      {2147483647, {0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
      {4294967295, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
  };
  for (const auto& [value, bytes] : cases) {
    Bytes written;
    write_varint(written, value);
    EXPECT_EQ(written, bytes) << value;
    std::size_t cursor = 0;
    auto read = read_varint(bytes, cursor);
    ASSERT_TRUE(read) << value;
    EXPECT_EQ(*read, value);
    EXPECT_EQ(cursor, bytes.size());
  }
}

// Four bytes carry 28 bits, so a 32-bit value leaves the fifth byte only its low four bits: 0x10
// carries too much, and 0x8F asks for a sixth byte. Running out of bytes mid-value, or having
// none, is a packet error instead.
TEST(VarInt, RefusesAFifthByteAboveFifteenAndATruncatedValue) {
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x10}, "Invalid VarInt"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x8F}, "Invalid VarInt"},
      {{0x80, 0x80}, "Invalid status packet"},
      {{}, "Invalid status packet"},
  };
  for (const auto& [bytes, text] : cases) {
    std::size_t cursor = 0;
    auto read = read_varint(bytes, cursor);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), text);
  }
}

// Each frame is the body length as a VarInt followed by the body. The handshake body is 16 bytes:
// id 0, protocol 767 (FF 05), host length 9 and the name, port 25565 as big-endian 63 DD, and next
// state 1. The ping body is id 1 and an eight-byte value of 42.
TEST(PingFrames, CarryTheProtocolTheHostAndThePort) {
  Bytes expected = {0x10, 0x00, 0xFF, 0x05, 0x09};
  for (char c : std::string("localhost")) expected.push_back(static_cast<std::uint8_t>(c));
  expected.insert(expected.end(), {0x63, 0xDD, 0x01});
  EXPECT_EQ(frame(handshake_body("localhost", 25565)), expected);
  EXPECT_EQ(frame(status_request_body()), (Bytes{0x01, 0x00}));
  EXPECT_EQ(frame(ping_body()), (Bytes{0x09, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x2A}));
}

// Only the players object is read, other keys are ignored, and online may exceed max (1000000
// against 1) as long as each is within its bounds.
TEST(StatusResponse, ReadsThePlayerCounts) {
  auto counts = parse_status_response(status_body(
      R"({"version":{"name":"1.21.1","protocol":767},"players":{"max":20,"online":3},"description":"x"})"));
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, (PlayerCounts{3, 20}));
  auto bounds = parse_status_response(status_body(R"({"players":{"online":1000000,"max":1}})"));
  ASSERT_TRUE(bounds);
  EXPECT_EQ(*bounds, (PlayerCounts{1000000, 1}));
}

// A wrong packet id fails first, and a declared length that differs from the bytes left, in either
// direction, is a length error. online is checked before max, so a missing players object or a
// non-object body reports the count; online must be an integer from 0 to 1000000, not 5.0 or a
// string, and max from 1 to 1000000.
TEST(StatusResponse, RefusesEachMalformedBodyWithItsText) {
  Bytes extra = status_body(R"({"players":{"online":1,"max":2}})");
  extra.push_back('x');
  Bytes wrong_id = status_body(R"({"players":{"online":1,"max":2}})");
  wrong_id[0] = 0x01;
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {wrong_id, "Invalid status response"},
      {extra, "Invalid status JSON length"},
      {{0x00, 0x05, 'a', 'b'}, "Invalid status JSON length"},
      {{0x00}, "Invalid status packet"},
      {status_body("not json"), "Invalid status JSON"},
      {status_body(""), "Invalid status JSON"},
      {status_body(R"({"players":{"online":5.0,"max":2}})"), "Invalid player count"},
      {status_body(R"({"players":{"online":-1,"max":2}})"), "Invalid player count"},
      {status_body(R"({"players":{"online":1000001,"max":2}})"), "Invalid player count"},
      {status_body(R"({"players":{"online":"3","max":2}})"), "Invalid player count"},
      {status_body(R"({"players":{"max":2}})"), "Invalid player count"},
      {status_body(R"({"version":{}})"), "Invalid player count"},
      {status_body(R"([1,2])"), "Invalid player count"},
      {status_body(R"({"players":{"online":1,"max":0}})"), "Invalid player limit"},
      {status_body(R"({"players":{"online":1,"max":1000001}})"), "Invalid player limit"},
      {status_body(R"({"players":{"online":1}})"), "Invalid player limit"},
  };
  for (const auto& [body, text] : cases) {
    auto counts = parse_status_response(body);
    ASSERT_FALSE(counts) << text;
    EXPECT_EQ(counts.error(), text);
  }
}

}  // namespace
}  // namespace qm::server_status
