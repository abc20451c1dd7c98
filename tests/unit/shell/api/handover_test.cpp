/*
 * Checks the hand-over frame that a second start sends to the running one: a 4-byte big-endian
 * length followed by a JSON object with args, cwd and activationToken. encode_handover writes the
 * frame, handover_frame_size reads the prefix to give the whole frame's length, and
 * decode_handover accepts a frame only when it is exact and well-formed.
 */
#include "shell/api/handover.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qm::shell {
namespace {

// Builds a frame by hand, taking shifts 24, 16, 8 and 0 of the size: for example, 14 bytes of JSON
// give the prefix 00 00 00 0e.
std::string frame_of(std::string_view json) {
  const auto size = static_cast<std::uint32_t>(json.size());
  std::string frame;
  for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>((size >> shift) & 0xff);
  return frame + std::string(json);
}

TEST(Handover, RoundTripsArgumentsFolderAndToken) {
  HandoverMessage sent{
      {"/usr/bin/launcher", "--quelmarin-update-ready=/tmp/j", "файл"}, "/home/игрок", "token-1"};
  std::string frame = encode_handover(sent);
  // The reported size covers the prefix and the body, that is, the whole frame.
  EXPECT_EQ(handover_frame_size(frame), frame.size());
  std::optional<HandoverMessage> got = decode_handover(frame);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->args, sent.args);
  EXPECT_EQ(got->cwd, sent.cwd);
  EXPECT_EQ(got->activation_token, sent.activation_token);
}

TEST(Handover, RefusesMalformedAndOversizedFrames) {
  std::string good = encode_handover({{"a"}, "/", ""});
  // This prefix declares a 65537-byte body, which the frame reader refuses.
  std::string oversized("\x00\x01\x00\x01", 4);
  // The refused cases are: empty input, a partial prefix, a truncated body, a trailing byte, an
  // oversized body, an array body, a body whose length disagrees with its prefix, a duplicate key,
  // a missing token, wrong field types, and an array in place of the object.
  const std::string cases[] = {
      "",
      good.substr(0, 3),
      good.substr(0, good.size() - 1),
      good + "x",
      oversized + std::string(65537, ' '),
      std::string("\0\0\0\x02[]", 6),
      std::string("\0\0\0\x0e{\"args\":[1]}x", 18),
      frame_of(R"({"args":[],"cwd":"/","cwd":"/tmp","activationToken":""})"),
      frame_of(R"({"args":[],"cwd":"/"})"),
      frame_of(R"({"args":["a"],"cwd":7,"activationToken":""})"),
      frame_of(R"({"args":"a","cwd":"/","activationToken":""})"),
      frame_of(R"([["a"],"/",""])"),
  };
  for (const std::string& frame : cases) EXPECT_FALSE(decode_handover(frame)) << frame.size();
  EXPECT_EQ(handover_frame_size(oversized), std::nullopt);
  HandoverMessage invalid_utf8{{"\xff"}, "/", ""};
  // An invalid UTF-8 byte in an argument does not spoil the frame: it decodes as the replacement
  // character U+FFFD.
  EXPECT_EQ(decode_handover(encode_handover(invalid_utf8))->args[0], "\xEF\xBF\xBD");
}

TEST(Handover, ReadsTheFieldsItKnowsFromANewerLauncher) {
  // The unknown "screen" field is ignored, and the known fields are still read.
  std::optional<HandoverMessage> got =
      decode_handover(frame_of(R"({"args":["a"],"cwd":"/","activationToken":"t","screen":2})"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->args, std::vector<std::string>{"a"});
  EXPECT_EQ(got->activation_token, "t");
}

}  // namespace
}  // namespace qm::shell
