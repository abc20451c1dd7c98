#include <string>
#include <string_view>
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

constexpr std::string_view kObjectsPath = "/releases/objects/";

Result<void> check_entry_url(const Entry& entry, const ReleaseChannel& channel) {
  const auto url = parse_url(entry.url);
  if (!url) return fail(messages::kBadDownloadUrl);
  if (!is_allowed_release_url(*url) || url->origin() != channel.manifest_url.origin() ||
      url->path != std::string(kObjectsPath) + entry.sha256) {
    return fail(messages::kNotAllowedDownloadUrl);
  }
  return {};
}

// Checks entry addresses against the channel. A release names tens of thousands of objects,
// nearly always as "<channel origin>/releases/objects/<digest>" written exactly as the URL parser
// writes it; such an address passes the full check whatever the (already checked, lower-case
// hexadecimal) digest is, so only other addresses are parsed. Whether the channel's own form
// passes is decided once, with a stand-in digest.
class EntryUrlCheck {
 public:
  explicit EntryUrlCheck(const ReleaseChannel& channel)
      : channel_(channel), prefix_(channel.manifest_url.origin() + std::string(kObjectsPath)) {
    Entry sample;
    sample.sha256 = std::string(64, '0');
    sample.url = prefix_ + sample.sha256;
    usual_form_passes_ = check_entry_url(sample, channel).has_value();
  }

  Result<void> operator()(const Entry& entry) const {
    const std::string_view url = entry.url;
    if (usual_form_passes_ && url.size() == prefix_.size() + entry.sha256.size() &&
        url.starts_with(prefix_) && url.ends_with(entry.sha256)) {
      return {};
    }
    return check_entry_url(entry, channel_);
  }

 private:
  const ReleaseChannel& channel_;
  std::string prefix_;
  bool usual_form_passes_ = false;
};

// Release paths compared as ascii_lower compares them, without a lower-case copy of each.
struct FoldedHash {
  std::size_t operator()(std::string_view text) const {
    std::size_t hash = 14695981039346656037ULL;
    for (const char c : text) {
      hash = (hash ^ static_cast<unsigned char>(fold(c))) * 1099511628211ULL;
    }
    return hash;
  }
  static char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
};
struct FoldedEqual {
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (FoldedHash::fold(a[i]) != FoldedHash::fold(b[i])) return false;
    }
    return true;
  }
};
using FoldedPaths = std::unordered_set<std::string_view, FoldedHash, FoldedEqual>;

// Finds an entry that is a folder of another: a path equal to a folder that an earlier path runs
// through, or a path that runs through an earlier file. Each folder is recorded once, from the
// deepest up, and an ancestor of a recorded folder is recorded already, so the work grows with
// the number of distinct folders rather than with the depth of every entry.
class FolderCheck {
 public:
  // Whether `path` is neither a folder of an earlier entry nor below one of `files`, the paths of
  // the earlier entries.
  bool add(std::string_view path, const FoldedPaths& files) {
    if (folders_.contains(path)) return false;
    for (std::size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
      const std::string_view folder = path.substr(0, slash);
      if (files.contains(folder)) return false;
      if (!folders_.insert(folder).second) break;
    }
    return true;
  }

 private:
  FoldedPaths folders_;
};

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

Result<void> signature_verdict(SignatureCheck checked) {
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

Result<Manifest> verify_release_envelope(const Envelope& envelope, const ReleaseChannel& channel,
                                         ReleaseUse use) {
  QM_TRY(signature_verdict(
      check_envelope_signature(envelope, channel.public_key, SignatureCheckOrder::kTextFirst)));

  auto raw = read_manifest(envelope.manifest);
  if (!raw) return fail(messages::kBadManifestSchema);
  return check_release_manifest(std::move(*raw), channel, use);
}

Result<Manifest> check_release_manifest(RawManifest raw, const ReleaseChannel& channel,
                                        ReleaseUse use) {
  Manifest& manifest = raw.manifest;
  if (!is_compatible(manifest)) return fail(messages::kIncompatibleManifest);

  // Views into the entries, which stay in place until the manifest is returned.
  FoldedPaths seen_paths;
  seen_paths.reserve(manifest.files.size());
  FolderCheck folders;
  const EntryUrlCheck check_url(channel);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < manifest.files.size(); ++i) {
    const Entry& entry = manifest.files[i];
    if (!is_allowed_release_path(entry.path, raw.modes[i]) ||
        !seen_paths.insert(entry.path).second ||
        (use == ReleaseUse::kInstall && !folders.add(entry.path, seen_paths)) ||
        entry.size > kMaxEntrySize || !parse_hex32(entry.sha256)) {
      return fail(messages::kNotAllowedEntry);
    }
    if (__builtin_add_overflow(total, entry.size, &total)) {
      return fail(messages::kReleaseTooLarge);
    }
    QM_TRY(check_url(entry));
  }
  if (total > kMaxReleaseSize) return fail(messages::kReleaseTooLarge);
  return std::move(manifest);
}

}  // namespace qm::update
