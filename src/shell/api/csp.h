#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qm::shell {

// The content security policy the page is served with.
inline constexpr std::string_view kShippedPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' "
    "asset: http://asset.localhost data: blob:; font-src 'self' data:; connect-src 'self' ipc: "
    "http://ipc.localhost https://ipc.localhost; object-src 'none'; base-uri 'none'; "
    "frame-src 'none'; form-action 'none'";

// The header value for an HTML document: the policy's directives in their stored order, with the
// script hash sources added to "script-src" (its 'self' kept). Nothing is added to "style-src":
// a nonce there would switch 'unsafe-inline' off.
std::string build_csp_header(std::string_view policy,
                             std::span<const std::string_view> script_hashes);

}  // namespace qm::shell
