/*
 * Serves the embedded, brotli-compressed page files for requests to the app origin. serve
 * normalises the URI into a store key with key_for and looks it up by binary search in the sorted
 * table. Failed lookups fall back to the key plus .html, the key plus /index.html and finally the
 * root document. It then decompresses the hit and adds the content type, the origin header and,
 * for HTML only, the security policy built from the stored policy and script hashes.
 */
#include "shell/api/asset_server.h"

#include <brotli/decode.h>

#include <algorithm>

#include "common/url.h"
#include "common/utf8.h"
#include "shell/api/csp.h"

namespace qm::shell {
namespace {

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::vector<std::uint8_t> decompress(const AssetEntry& entry) {
  // The buffer is sized from the recorded plain size; a stream that decodes to a different size,
  // or fails, gives an empty body.
  std::vector<std::uint8_t> plain(entry.plain_size);
  std::size_t size = plain.size();
  BrotliDecoderResult result =
      BrotliDecoderDecompress(entry.stored.size(), entry.stored.data(), &size, plain.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != entry.plain_size) return {};
  return plain;
}

AssetServer::AssetServer(AssetStore store, std::string policy)
    : store_(store), policy_(std::move(policy)) {}

std::string AssetServer::key_for(std::string_view uri) {
  // Query and fragment are cut first, so "…/x.js?v=1" and "…/x.js#a" map to the same key.
  std::size_t cut = uri.find_first_of("?#");
  if (cut != std::string_view::npos) uri = uri.substr(0, cut);
  std::string_view path;
  // A URI of another origin leaves the path empty, which then becomes the page document.
  if (uri.starts_with(kAppOrigin)) path = uri.substr(kAppOrigin.size());
  if (!path.empty() && path.front() != '/') path = {};  // another host that merely begins alike
  if (path.ends_with('/')) path.remove_suffix(1);
  // Invalid UTF-8 after percent-decoding is replaced rather than refused.
  std::string decoded = decode_utf8_lossy(percent_decode(path));
  if (decoded.empty()) decoded = "index.html";

  std::string key;
  std::string part;
  auto flush = [&] {
    if (part.empty()) return;
    key += '/';
    key += part;
    part.clear();
  };
  // Both slash kinds separate segments and empty segments are dropped: "//a\\b" becomes "/a/b".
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
  auto it =
      std::lower_bound(store_.entries.begin(), store_.entries.end(), key,
                       [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
  if (it == store_.entries.end() || it->key != key) return nullptr;
  return &*it;
}

AssetResponse AssetServer::serve(std::string_view uri) const {
  std::string key = key_for(uri);
  const AssetEntry* entry = find(key);
  // Fallbacks let "/about" find "/about.html" and "/docs" find "/docs/index.html".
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
