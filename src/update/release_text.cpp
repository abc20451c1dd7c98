// The signed release read in one pass: the JSON scanner drives a reader that writes the
// manifest's canonical text and fills the manifest record at the same time, so a 30,000-entry
// release never exists as a JSON tree. It accepts exactly what parse_json with the envelope's
// repeated-key rule and read_envelope accept.
#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/json_messages.h"
#include "common/json_scan.h"
#include "common/json_write.h"
#include "update/base/messages.h"
#include "update/release.h"
#include "update/release_read.h"

namespace qm::update {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kFilesField = 6;

// Where a value lies in the envelope.
enum class Zone {
  kEnvelope,  // the envelope object or array itself
  kManifest,  // the manifest value or inside it: written canonically
  kOther,     // anywhere else (checked for repeated keys only)
};

// What a container inside the manifest is for the record reader.
enum class Role { kNone, kManifest, kFiles, kEntry };

// A scalar as the record reader sees it.
struct Scalar {
  enum Kind { kString, kUnsigned, kOther } kind = kOther;
  std::string_view text;
  std::uint64_t number = 0;
};

// Per declared field: not seen, read well, or present with a wrong type.
enum class FieldState : std::uint8_t { kMissing, kGood, kBad };

struct Frame {
  Zone zone = Zone::kOther;
  Role role = Role::kNone;
  bool array = false;
  bool sorted = true;             // members so far in strictly ascending key order
  std::size_t count = 0;          // elements or members seen
  std::size_t start = 0;          // offset of '{' or '[' in the canonical text
  std::size_t first_member = 0;   // index into members_ of this object's first member
  std::string last_key;           // the key just read (canonical zone: for the order check)
  std::vector<std::string> keys;  // keys seen (outside the manifest: for the repeat check)
  std::size_t field = SIZE_MAX;   // the declared field the next value belongs to
};

struct Member {
  std::string key;
  std::size_t begin = 0;  // offset of the member's key in the canonical text
};

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text.substr(plain));
  out += '"';
}

template <class Integer>
void append_integer(std::string& out, Integer value) {
  std::array<char, 24> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), end);
}

class ReleaseReader {
 public:
  explicit ReleaseReader(std::size_t text_size) {
    // The canonical text is compact: rarely longer than the text it comes from.
    text_.reserve(text_size);
    frames_.reserve(kRecordDepth);
  }

  bool null() { return scalar("null", {}); }
  bool boolean(bool value) { return scalar(value ? "true" : "false", {}); }
  bool number_integer(std::int64_t value) {
    number_.clear();
    append_integer(number_, value);
    return scalar(number_, {});
  }
  bool number_unsigned(std::uint64_t value) {
    number_.clear();
    append_integer(number_, value);
    return scalar(number_, {.kind = Scalar::kUnsigned, .number = value});
  }
  bool number_float(double value) {
    // Rare in a manifest: the canonical form of a double is the tree writer's.
    number_ = dump_compact(Json(value));
    return scalar(number_, {});
  }
  bool string(const JsonString& value) {
    std::string_view canonical = value.quoted;
    if (!value.plain && next_zone() == Zone::kManifest) {
      escaped_.clear();
      append_escaped(escaped_, value.value);
      canonical = escaped_;
    }
    return scalar(canonical, {.kind = Scalar::kString, .text = value.value});
  }

  bool start_object() { return open(false); }
  bool start_array() { return open(true); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(const JsonString& written) {
    const std::string_view name = written.value;
    Frame& frame = frames_.back();
    if (frame.zone != Zone::kManifest) {
      // Outside the signed manifest a repeated key makes the text invalid.
      if (std::find(frame.keys.begin(), frame.keys.end(), name) != frame.keys.end()) {
        error_ = json_messages::duplicate_field(name);
        return false;
      }
      frame.keys.emplace_back(name);
      frame.last_key = name;
      return true;
    }
    if (frame.count > 0) {
      text_ += ',';
      if (!(frame.last_key < name)) frame.sorted = false;
    }
    ++frame.count;
    members_.push_back({.key = std::string(name), .begin = text_.size()});
    if (written.plain) {
      text_ += written.quoted;
    } else {
      append_escaped(text_, name);
    }
    text_ += ':';
    frame.last_key = name;
    if (frame.role == Role::kManifest) {
      frame.field = field_index(kManifestFields, name);
      if (frame.field == SIZE_MAX) manifest_good_ = false;  // an unknown member
    } else if (frame.role == Role::kEntry) {
      frame.field = field_index(kEntryFields, name);
      if (frame.field == SIZE_MAX) entry_good_ = false;
    }
    return true;
  }

  Result<SignedRelease> finish(const JsonScanOutcome& outcome) {
    if (outcome.kind == JsonScanOutcome::kMalformed) {
      return fail(std::string(json_messages::kMalformedAt) + std::to_string(outcome.position));
    }
    if (outcome.kind == JsonScanOutcome::kStopped) return fail(std::move(error_));
    if (!envelope_good_ || !manifest_seen_ || !signature_seen_) {
      return fail(std::string("invalid envelope"));
    }
    SignedRelease release;
    release.manifest_text = std::move(text_);
    release.signature = std::move(signature_);
    const bool all_good = std::all_of(manifest_state_.begin(), manifest_state_.end(),
                                      [](FieldState state) { return state == FieldState::kGood; });
    if (manifest_good_ && all_good) {
      release.manifest = std::move(manifest_);
      release.modes = std::move(modes_);
    }
    return release;
  }

 private:
  template <std::size_t N>
  static std::size_t field_index(const std::string_view (&fields)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i] == name) return i;
    }
    return SIZE_MAX;
  }

  // The zone of the value the parser is about to deliver.
  Zone next_zone() const {
    if (frames_.empty()) return Zone::kEnvelope;
    const Frame& frame = frames_.back();
    if (frame.zone != Zone::kEnvelope) return frame.zone;
    const bool is_manifest = frame.array ? frame.count == 0 : frame.last_key == "manifest";
    return is_manifest ? Zone::kManifest : Zone::kOther;
  }

  // Bookkeeping shared by scalars and containers: the envelope's shape, commas between array
  // elements in the canonical text, and which declared field the value fills.
  // Returns the zone and, inside the manifest, the role of the parent container.
  Zone place(Role& parent_role, std::size_t& field) {
    parent_role = Role::kNone;
    field = SIZE_MAX;
    if (frames_.empty()) return Zone::kEnvelope;
    Frame& frame = frames_.back();
    const Zone zone = next_zone();
    if (frame.zone == Zone::kEnvelope) {
      if (frame.array) {
        if (frame.count == 0) manifest_seen_ = true;
        if (frame.count >= 2) envelope_good_ = false;
        ++frame.count;
      } else if (frame.last_key == "manifest") {
        manifest_seen_ = true;
      } else if (frame.last_key != "signature") {
        envelope_good_ = false;
      }
      return zone;
    }
    if (frame.zone != Zone::kManifest) return zone;
    parent_role = frame.role;
    if (frame.array) {
      if (frame.count > 0) text_ += ',';
      field = frame.count;
      ++frame.count;
      if (frame.role == Role::kManifest && field >= std::size(kManifestFields)) field = SIZE_MAX;
      if (frame.role == Role::kEntry && field >= std::size(kEntryFields)) field = SIZE_MAX;
    } else {
      field = frame.field;
    }
    return zone;
  }

  bool is_signature_slot() const {
    if (frames_.empty() || frames_.back().zone != Zone::kEnvelope) return false;
    const Frame& frame = frames_.back();
    return frame.array ? frame.count == 1 : frame.last_key == "signature";
  }

  bool scalar(std::string_view canonical, Scalar value) {
    if (frames_.empty()) {
      envelope_good_ = false;  // a scalar is no envelope
      return true;
    }
    const bool signature = is_signature_slot();
    Role parent = Role::kNone;
    std::size_t field = SIZE_MAX;
    const Zone zone = place(parent, field);
    if (signature) {
      if (value.kind == Scalar::kString) {
        signature_ = value.text;
        signature_seen_ = true;
      } else {
        envelope_good_ = false;
      }
      return true;
    }
    if (zone != Zone::kManifest) return true;
    text_ += canonical;
    if (parent == Role::kNone) {
      if (frames_.back().zone == Zone::kEnvelope) manifest_good_ = false;  // a scalar manifest
      return true;
    }
    read_field(parent, field, value);
    return true;
  }

  void read_field(Role parent, std::size_t field, const Scalar& value) {
    if (parent == Role::kFiles) {
      files_good_ = false;  // an entry must be a record
      return;
    }
    if (field == SIZE_MAX) return;  // an unknown member or position; already counted as bad
    if (parent == Role::kManifest) {
      Manifest& m = manifest_;
      bool good = false;
      switch (field) {
        case 0:
          good = value.kind == Scalar::kUnsigned && value.number <= UINT32_MAX;
          if (good) m.schema_version = static_cast<std::uint32_t>(value.number);
          break;
        case 2:
          good = value.kind == Scalar::kUnsigned;
          if (good) m.sequence = value.number;
          break;
        case kFilesField:
          good = false;
          m.files.clear();
          modes_.clear();
          break;
        default:
          good = value.kind == Scalar::kString;
          if (good) manifest_string(field) = value.text;
      }
      manifest_state_[field] = good ? FieldState::kGood : FieldState::kBad;
      return;
    }
    // An entry's field.
    bool good = false;
    Entry& entry = manifest_.files.back();
    switch (field) {
      case 1:
        good = value.kind == Scalar::kUnsigned;
        if (good) entry.size = value.number;
        break;
      case 0:
        good = value.kind == Scalar::kString;
        if (good) entry.path = value.text;
        break;
      case 2:
        good = value.kind == Scalar::kString;
        if (good) entry.sha256 = value.text;
        break;
      case 3:
        good = value.kind == Scalar::kString;
        if (good) entry.url = value.text;
        break;
      default:
        good = value.kind == Scalar::kString;
        if (good) modes_.back() = value.text;
    }
    entry_state_[field] = good ? FieldState::kGood : FieldState::kBad;
  }

  std::string& manifest_string(std::size_t field) {
    switch (field) {
      case 1:
        return manifest_.version;
      case 3:
        return manifest_.platform;
      case 4:
        return manifest_.minecraft_version;
      default:
        return manifest_.neoforge_version;
    }
  }

  bool open(bool array) {
    if (frames_.size() >= kRecordDepth) {
      error_ = json_messages::kTooDeep;
      return false;
    }
    Role parent = Role::kNone;
    std::size_t field = SIZE_MAX;
    const bool signature = is_signature_slot();
    const bool top = frames_.empty();
    const Zone zone = place(parent, field);
    if (signature) envelope_good_ = false;  // the signature is a string
    Frame frame{.zone = zone, .array = array};
    if (zone == Zone::kManifest) {
      frame.start = text_.size();
      frame.first_member = members_.size();
      text_ += array ? '[' : '{';
      frame.role = role_of(top ? Role::kNone : parent, field, array);
    }
    frames_.push_back(std::move(frame));
    return true;
  }

  // The role of a container opened as field `field` of a container with role `parent`; also
  // resets the record state the container starts.
  Role role_of(Role parent, std::size_t field, bool array) {
    if (frames_.empty() || frames_.back().zone == Zone::kEnvelope) {
      manifest_ = Manifest{};
      modes_.clear();
      manifest_state_.fill(FieldState::kMissing);
      manifest_good_ = true;
      files_good_ = true;
      return Role::kManifest;
    }
    if (parent == Role::kManifest) {
      if (field == kFilesField && array) {
        manifest_.files.clear();
        modes_.clear();
        manifest_.files.reserve(kExpectedEntries);
        modes_.reserve(kExpectedEntries);
        files_good_ = true;
        manifest_state_[kFilesField] = FieldState::kGood;
        return Role::kFiles;
      }
      if (field != SIZE_MAX) manifest_state_[field] = FieldState::kBad;
      if (field == kFilesField) {
        manifest_.files.clear();
        modes_.clear();
      }
      return Role::kNone;
    }
    if (parent == Role::kFiles) {
      manifest_.files.emplace_back();
      modes_.emplace_back();
      entry_state_.fill(FieldState::kMissing);
      entry_good_ = true;
      return Role::kEntry;
    }
    if (parent == Role::kEntry && field != SIZE_MAX) entry_state_[field] = FieldState::kBad;
    return Role::kNone;
  }

  bool close() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.zone != Zone::kManifest) return true;
    if (frame.array) {
      text_ += ']';
    } else {
      text_ += '}';
      if (!frame.sorted) reorder(frame);
      members_.resize(frame.first_member);
    }
    switch (frame.role) {
      case Role::kManifest:
        if (frame.array && frame.count != std::size(kManifestFields)) manifest_good_ = false;
        break;
      case Role::kEntry: {
        const bool complete =
            std::all_of(entry_state_.begin(), entry_state_.end(),
                        [](FieldState state) { return state == FieldState::kGood; });
        if (!entry_good_ || !complete || (frame.array && frame.count != std::size(kEntryFields))) {
          files_good_ = false;
        }
        Entry& entry = manifest_.files.back();
        entry.mode = modes_.back() == "seed" ? EntryMode::kSeed : EntryMode::kManaged;
        break;
      }
      case Role::kFiles:
        if (!files_good_) manifest_state_[kFilesField] = FieldState::kBad;
        break;
      case Role::kNone:
        break;
    }
    return true;
  }

  // Rewrites an object whose members came out of order (or with a key repeated) in canonical
  // form: keys in ascending byte order, the last value of a repeated key.
  void reorder(const Frame& frame) {
    const std::size_t first = frame.first_member;
    const std::size_t n = members_.size() - first;
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = first + i;
    // By key, and of equal keys by position, so the last one read comes last. (Not
    // std::stable_sort: clang reads libstdc++'s temporary buffer from the precompiled header
    // without the header's own pragma and reports its deprecated get_temporary_buffer.)
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      if (members_[a].key != members_[b].key) return members_[a].key < members_[b].key;
      return a < b;
    });
    // A member runs from its key to the comma before the next member (or the closing brace).
    auto member_end = [&](std::size_t i) {
      return i + 1 < members_.size() ? members_[i + 1].begin - 1 : text_.size() - 1;
    };
    std::string rebuilt = "{";
    bool any = false;
    for (std::size_t k = 0; k < n; ++k) {
      // Of equal keys, the last one read is the last in the order.
      if (k + 1 < n && members_[order[k]].key == members_[order[k + 1]].key) continue;
      const std::size_t i = order[k];
      if (any) rebuilt += ',';
      any = true;
      rebuilt.append(text_, members_[i].begin, member_end(i) - members_[i].begin);
    }
    rebuilt += '}';
    text_.replace(frame.start, text_.size() - frame.start, rebuilt);
  }

  static constexpr std::size_t kExpectedEntries = 1024;

  std::string text_;
  std::string signature_;
  std::string number_;
  std::string escaped_;
  std::vector<Frame> frames_;
  std::vector<Member> members_;
  Manifest manifest_;
  std::vector<std::string> modes_;
  std::array<FieldState, std::size(kManifestFields)> manifest_state_{};
  std::array<FieldState, std::size(kEntryFields)> entry_state_{};
  bool manifest_good_ = false;
  bool files_good_ = true;
  bool entry_good_ = true;
  bool envelope_good_ = true;
  bool manifest_seen_ = false;
  bool signature_seen_ = false;
  std::string error_;
};

}  // namespace

Result<SignedRelease> read_signed_release(std::string_view text) {
  ReleaseReader reader(text.size());
  return reader.finish(scan_json(text, reader));
}

Result<Manifest> verify_signed_release(SignedRelease& release, const ReleaseChannel& channel,
                                       ReleaseUse use) {
  QM_TRY(signature_verdict(
      check_text_signature(release.manifest_text, release.signature, channel.public_key)));
  if (!release.manifest) return fail(messages::kBadManifestSchema);
  RawManifest raw{.manifest = std::move(*release.manifest), .modes = std::move(release.modes)};
  release.manifest.reset();
  return check_release_manifest(std::move(raw), channel, use);
}

Result<Envelope> to_envelope(const SignedRelease& release) {
  // The canonical text has no repeated key; the manifest's own rule applies all the same.
  auto manifest = parse_json(release.manifest_text, {.duplicates = DuplicateKeys::last_wins});
  if (!manifest) return fail(messages::kBadManifestText);
  return Envelope{.manifest = std::move(*manifest), .signature = release.signature};
}

}  // namespace qm::update
