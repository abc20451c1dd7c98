#include "shell/api/asset_server.h"

#include <brotli/decode.h>

#include <algorithm>

#include "shell/api/csp.h"

namespace qm::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return bytes;
}

// Length of the valid UTF-8 sequence at `i`, or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) length = 2;
  else if (c == 0xE0) length = 3, low = 0xA0;
  else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) length = 3;
  else if (c == 0xED) length = 3, high = 0x9F;
  else if (c == 0xF0) length = 4, low = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) length = 4;
  else if (c == 0xF4) length = 4, high = 0x8F;
  else return 0;
  if (i + length > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

// Invalid sequences become U+FFFD, as a browser's decoder would read them.
std::string repair_utf8(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = utf8_sequence(bytes, i);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    text.append(bytes.substr(i, length));
    i += length;
  }
  return text;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::vector<std::uint8_t> decompress(const AssetEntry& entry) {
  std::vector<std::uint8_t> plain(entry.plain_size);
  std::size_t size = plain.size();
  BrotliDecoderResult result = BrotliDecoderDecompress(entry.stored.size(), entry.stored.data(),
                                                       &size, plain.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != entry.plain_size) return {};
  return plain;
}

AssetServer::AssetServer(AssetStore store, std::string policy)
    : store_(store), policy_(std::move(policy)) {}

std::string AssetServer::key_for(std::string_view uri) {
  std::size_t cut = uri.find_first_of("?#");
  if (cut != std::string_view::npos) uri = uri.substr(0, cut);
  std::string_view path;
  if (uri.starts_with(kAppOrigin)) path = uri.substr(kAppOrigin.size());
  if (!path.empty() && path.front() != '/') path = {};  // another host that merely begins alike
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = repair_utf8(percent_decode(path));
  if (decoded.empty()) decoded = "index.html";

  std::string key;
  std::string part;
  auto flush = [&] {
    if (part.empty()) return;
    key += '/';
    key += part;
    part.clear();
  };
  for (char c : decoded) {
    if (c == '/' || c == '\\') {
      flush();
      continue;
    }
    part += c;
  }
  flush();
  return key.empty() ? "/" : key;
}

const AssetEntry* AssetServer::find(std::string_view key) const {
  auto it = std::lower_bound(store_.entries.begin(), store_.entries.end(), key,
                             [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
  if (it == store_.entries.end() || it->key != key) return nullptr;
  return &*it;
}

AssetResponse AssetServer::serve(std::string_view uri) const {
  std::string key = key_for(uri);
  const AssetEntry* entry = find(key);
  if (!entry) entry = find(key + ".html");
  if (!entry) entry = find(key + "/index.html");
  if (!entry) entry = find("/index.html");

  AssetResponse response;
  if (!entry) {
    // Only a store without a page document gets here; that is a build fault.
    response.status = 404;
    response.content_type = "text/plain";
    response.headers.emplace_back("Content-Type", response.content_type);
    return response;
  }
  response.body = decompress(*entry);
  response.content_type = std::string(entry->content_type);
  response.headers.emplace_back("Content-Type", response.content_type);
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(kAppOrigin));
  if (ends_with(entry->key, ".html")) {
    response.headers.emplace_back("Content-Security-Policy",
                                  build_csp_header(policy_, store_.script_hashes));
  }
  return response;
}

}  // namespace qm::shell
