/*
 * Frames the message one launcher instance hands to the running one: a four-byte big-endian length
 * followed by compact JSON with args, cwd and activationToken. handover_frame_size reads the
 * length from the first four bytes, so a reader knows the full frame size. decode_handover
 * requires the frame to be exactly that size before reading the JSON, skipping unknown keys.
 */
#include "shell/api/handover.h"

#include <nlohmann/json.hpp>

#include "common/json.h"
#include "common/json_record.h"
#include "common/json_write.h"

namespace qm::shell {
namespace {

// A launcher of another version may add fields; the running one reads the three it knows.
inline constexpr std::string_view kHandoverFields[] = {"args", "cwd", "activationToken"};
inline constexpr RecordShape kHandoverShape{"struct Handover", kHandoverFields,
                                            /*positional=*/false, UnknownKeys::skip};

}  // namespace

std::string encode_handover(const HandoverMessage& message) {
  nlohmann::ordered_json body;
  body["args"] = message.args;
  body["cwd"] = message.cwd;
  body["activationToken"] = message.activation_token;
  std::string json = dump_compact(body);
  std::string frame(4, '\0');
  auto size = static_cast<std::uint32_t>(json.size());
  // Big-endian: a 300-byte body gives the prefix bytes 00 00 01 2C.
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((size >> (24 - 8 * i)) & 0xff);
  return frame + json;
}

std::optional<std::size_t> handover_frame_size(std::string_view prefix) {
  if (prefix.size() < 4) return std::nullopt;
  std::size_t size = 0;
  for (int i = 0; i < 4; ++i) size = (size << 8) | static_cast<unsigned char>(prefix[i]);
  // Lengths above kMaxHandoverBytes are refused; the returned size includes the four prefix bytes.
  if (size > kMaxHandoverBytes) return std::nullopt;
  return size + 4;
}

std::optional<HandoverMessage> decode_handover(std::string_view frame) {
  std::optional<std::size_t> size = handover_frame_size(frame);
  // A frame with trailing or missing bytes is refused, as is one shorter than four bytes.
  if (!size || *size != frame.size()) return std::nullopt;
  Result<nlohmann::json> body = parse_json(frame.substr(4));
  if (!body) return std::nullopt;
  RecordReader reader(*body, kHandoverShape);
  HandoverMessage message{.args = reader.get<std::vector<std::string>>("args"),
                          .cwd = reader.get<std::string>("cwd"),
                          .activation_token = reader.get<std::string>("activationToken")};
  // Any missing or mistyped field fails the whole message; the reader's reason is not kept.
  if (!reader.ok()) return std::nullopt;
  return message;
}

}  // namespace qm::shell
