#include <string>
#include <unordered_set>

#include "common/encoding.h"
#include "common/json_write.h"
#include "update/base/messages.h"
#include "update/base/release_path.h"
#include "update/release.h"
#include "update/release_read.h"

namespace qm::update {
namespace {

constexpr std::uint64_t kMaxEntrySize = 2147483648ULL;     // 2 GiB
constexpr std::uint64_t kMaxReleaseSize = 21474836480ULL;  // 20 GiB
constexpr std::size_t kMaxEntries = 30000;

bool is_compatible(const Manifest& m) {
  return m.schema_version == 1 && m.platform == kReleasePlatform &&
         m.minecraft_version == "1.21.1" && m.neoforge_version == "21.1.251" &&
         m.version.size() >= 6 && m.version.size() <= 64 && m.version.starts_with("alpha-") &&
         m.sequence != 0 && !m.files.empty() && m.files.size() <= kMaxEntries;
}

Result<void> check_entry_url(const Entry& entry, const ReleaseChannel& channel) {
  const auto url = parse_url(entry.url);
  if (!url) return fail(messages::kBadDownloadUrl);
  if (!is_allowed_release_url(*url) || url->origin() != channel.manifest_url.origin() ||
      url->path != "/releases/objects/" + entry.sha256) {
    return fail(messages::kNotAllowedDownloadUrl);
  }
  return {};
}

}  // namespace

bool is_allowed_release_url(const Url& url) {
  const bool scheme_ok = url.scheme == "https" ||
                         (url.scheme == "http" && (url.host == "127.0.0.1" ||
                                                   url.host == "localhost" || url.host == "[::1]"));
  return scheme_ok && url.username.empty() && url.password.empty() && !url.query && !url.fragment;
}

Result<ReleaseChannel> release_channel(const Config& config) {
  ReleaseChannel channel;
  auto base = parse_url(config.backend_base);
  if (!base) return fail(messages::kBadReleaseUrl);
  auto url = join_url(*base, "/releases/channels/" + config.release_channel + "/manifest.json");
  if (!url) return fail(messages::kBadReleaseUrl);
  channel.manifest_url = std::move(*url);
  std::string_view key = config.release_public_key;
  while (!key.empty() && std::isspace(static_cast<unsigned char>(key.front())))
    key.remove_prefix(1);
  while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.remove_suffix(1);
  QM_TRY_ASSIGN(decoded, parse_hex32(key));
  channel.public_key = decoded;
  return channel;
}

Result<void> signature_verdict(std::expected<void, SignatureFault> checked) {
  if (checked) return {};
  switch (checked.error()) {
    case SignatureFault::kText:
      return fail(messages::kBadManifestText);
    case SignatureFault::kKey:
      return fail(messages::kBadReleaseKey);
    case SignatureFault::kSignatureForm:
      return fail(messages::kBadSignatureOrHash);
    case SignatureFault::kSignature:
      break;
  }
  return fail(messages::kSignatureInvalid);
}

Result<Manifest> verify_release_envelope(const Envelope& envelope, const ReleaseChannel& channel) {
  QM_TRY(signature_verdict(
      check_envelope_signature(envelope, channel.public_key, SignatureCheckOrder::kTextFirst)));

  auto raw = read_manifest(envelope.manifest);
  if (!raw) return fail(messages::kBadManifestSchema);
  return check_release_manifest(std::move(*raw), channel);
}

Result<Manifest> check_release_manifest(RawManifest raw, const ReleaseChannel& channel) {
  Manifest& manifest = raw.manifest;
  if (!is_compatible(manifest)) return fail(messages::kIncompatibleManifest);

  std::unordered_set<std::string> seen_paths;
  seen_paths.reserve(manifest.files.size());
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < manifest.files.size(); ++i) {
    const Entry& entry = manifest.files[i];
    if (!is_allowed_release_path(entry.path, raw.modes[i]) ||
        !seen_paths.insert(ascii_lower(entry.path)).second || entry.size > kMaxEntrySize ||
        !parse_hex32(entry.sha256)) {
      return fail(messages::kNotAllowedEntry);
    }
    if (__builtin_add_overflow(total, entry.size, &total)) {
      return fail(messages::kReleaseTooLarge);
    }
    QM_TRY(check_entry_url(entry, channel));
  }
  if (total > kMaxReleaseSize) return fail(messages::kReleaseTooLarge);
  return std::move(manifest);
}

}  // namespace qm::update
