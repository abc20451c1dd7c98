#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "common/result.h"
#include "network/http.h"
#include "platform/file_operations.h"
#include "update/base/entry.h"
#include "update/base/release_client.h"
#include "update/base/status.h"

namespace qm::update {

// Fetches every object of `list` into ".quelmarin/downloads/{sha256}.part", each digest once,
// at most four at a time, resuming from what earlier runs left. On success every part holds
// exactly its object, proven by SHA-256 while the bytes arrived. The first failure is the result;
// the bytes already fetched stay for the next run. The parts are written through `files`.
Result<void> download_files(const std::filesystem::path& data_root, const ReleaseClient& client,
                            std::span<const Entry> list, UpdateStatusHandle& status,
                            platform::FileOperations& files);

// The first entry of each distinct digest, in list order.
std::vector<const Entry*> unique_by_sha256(std::span<const Entry> list);

// Fetches one object into `part` in ranged requests, resuming at the part's length.
Result<void> download_file(const ReleaseClient& client, network::HttpSession& session,
                           const Entry& entry, const std::filesystem::path& part,
                           UpdateStatusHandle& status, platform::FileOperations& files);

}  // namespace qm::update
