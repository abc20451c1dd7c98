#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace qm::url_host {

// Parses the host part of an http/https URL (without userinfo and port) and returns it
// serialised: a lower-case ASCII domain, a dotted-decimal IPv4 address (the numeric shorthands
// "127.1", "0x7f.1", "2130706433" included) or a bracketed, compressed IPv6 address.
// Internationalised names and "xn--" labels are refused: the launcher's hosts are ASCII, and a
// partial IDNA would read some names differently from a browser.
Result<std::string> parse(std::string_view text);

}  // namespace qm::url_host
