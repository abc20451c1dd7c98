#include "shell/api/handover.h"

#include <nlohmann/json.hpp>

namespace qm::shell {

std::string encode_handover(const HandoverMessage& message) {
  nlohmann::ordered_json body;
  body["args"] = message.args;
  body["cwd"] = message.cwd;
  body["activationToken"] = message.activation_token;
  std::string json = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::string frame(4, '\0');
  auto size = static_cast<std::uint32_t>(json.size());
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((size >> (24 - 8 * i)) & 0xff);
  return frame + json;
}

std::optional<std::size_t> handover_frame_size(std::string_view prefix) {
  if (prefix.size() < 4) return std::nullopt;
  std::size_t size = 0;
  for (int i = 0; i < 4; ++i) size = (size << 8) | static_cast<unsigned char>(prefix[i]);
  if (size > kMaxHandoverBytes) return std::nullopt;
  return size + 4;
}

std::optional<HandoverMessage> decode_handover(std::string_view frame) {
  std::optional<std::size_t> size = handover_frame_size(frame);
  if (!size || *size != frame.size()) return std::nullopt;
  nlohmann::json body = nlohmann::json::parse(frame.substr(4), nullptr, false);
  if (!body.is_object()) return std::nullopt;
  HandoverMessage message;
  auto args = body.find("args");
  auto cwd = body.find("cwd");
  auto token = body.find("activationToken");
  if (args == body.end() || !args->is_array() || cwd == body.end() || !cwd->is_string() ||
      token == body.end() || !token->is_string()) {
    return std::nullopt;
  }
  for (const auto& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    message.args.push_back(arg.get<std::string>());
  }
  message.cwd = cwd->get<std::string>();
  message.activation_token = token->get<std::string>();
  return message;
}

}  // namespace qm::shell
