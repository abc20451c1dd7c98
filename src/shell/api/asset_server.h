#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/api/asset_store.h"

namespace qm::shell {

// The page's local origin. It keys the page's local storage, so it never changes.
inline constexpr std::string_view kAppScheme = "quelmarin";
inline constexpr std::string_view kAppOrigin = "quelmarin://localhost";

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type included
  std::vector<std::uint8_t> body;
};

// Answers the web view's requests for the local origin from the embedded store. Every path finds
// an entry: an unknown one gets the page document, as a single-page app expects.
class AssetServer {
 public:
  AssetServer(AssetStore store, std::string policy);

  // `uri` is the full request URI ("quelmarin://localhost/assets/x.js?v=1").
  AssetResponse serve(std::string_view uri) const;

  // The key a request URI resolves to before the fallbacks ("/index.html" for the bare origin).
  static std::string key_for(std::string_view uri);

  const AssetStore& store() const { return store_; }

 private:
  const AssetEntry* find(std::string_view key) const;

  AssetStore store_;
  std::string policy_;
};

// Decompresses one entry; empty when the stream is damaged (a build fault).
std::vector<std::uint8_t> decompress(const AssetEntry& entry);

}  // namespace qm::shell
