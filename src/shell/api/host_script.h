#pragma once

#include <string>
#include <string_view>

namespace qm::shell {

// The page-side half of the bridge, injected at document start into the top frame of the app's
// origin only. It defines the frozen `window.__QM_HOST__` and `window.__QM_IN_HOST__ = true`,
// carries the per-process key, and starts window moves from drag regions.
std::string host_script(std::string_view bridge_key);

// The script that delivers one event to the page. Both texts reach the page as JavaScript string
// literals written by the JSON writer (ASCII only), never spliced in raw.
std::string emit_script(std::string_view event, std::string_view payload_json);

}  // namespace qm::shell
