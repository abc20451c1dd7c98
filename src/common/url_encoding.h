#pragma once

#include <string>
#include <string_view>

// Percent-encoding as the URL parser applies it to each part of an http/https URL.
namespace qm::url_encoding {

// The WHATWG percent-encode sets used by special (http/https) URLs. Every set includes the C0
// controls and every byte above 0x7E, so UTF-8 text is encoded byte by byte.
enum class EncodeSet { kFragment, kSpecialQuery, kPath, kUserinfo };

// Appends `bytes` to `out`, writing each byte of `set` as "%XX" (upper-case hex). An existing
// "%" is kept as it is, as a browser does.
void append_encoded(std::string& out, std::string_view bytes, EncodeSet set);

}  // namespace qm::url_encoding
