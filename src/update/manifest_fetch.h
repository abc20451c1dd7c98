#pragma once

#include <string>

#include "common/result.h"
#include "update/base/release_client.h"
#include "update/release.h"

namespace qm::update {

// GETs the signed release document, up to four attempts with growing pauses; the body is at
// most 16 MiB, checked against the announced length before it is read.
Result<std::string> fetch_manifest(const ReleaseClient& client, const ReleaseChannel& channel);

}  // namespace qm::update
