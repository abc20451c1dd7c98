/*
 * Converts the install journal to and from JSON and provides small helpers on envelopes and
 * manifests. serialize_journal writes the fields in a fixed order. read_journal reads them back
 * through RecordReader with the shapes below, and a null previous stands for a first install.
 */
#include "update/journal.h"

#include "common/json.h"
#include "common/json_record.h"
#include "common/json_write.h"
#include "update/repeated_keys.h"

namespace qm::update {
namespace {

constexpr std::string_view kJournalFields[] = {"previous", "target", "changes", "committed"};
constexpr RecordShape kJournalShape{"struct Journal", kJournalFields, true, UnknownKeys::skip};
constexpr std::string_view kChangeFields[] = {"path", "backup"};
constexpr RecordShape kChangeShape{"struct Change", kChangeFields, true, UnknownKeys::skip};

Result<Change> read_change(const nlohmann::json& value) {
  RecordReader r(value, kChangeShape);
  Change change;
  change.path = r.get<std::string>("path");
  change.backup = r.get<std::optional<std::string>>("backup");
  return r.finish(std::move(change));
}

Result<std::optional<Envelope>> read_optional_envelope(const nlohmann::json& value) {
  // Matches the "null" that serialize_journal writes when there is no previous envelope.
  if (value.is_null()) return std::optional<Envelope>();
  QM_TRY_ASSIGN(envelope, read_envelope(value));
  return std::optional<Envelope>(std::move(envelope));
}

}  // namespace

Result<std::string> serialize_journal(const Journal& journal) {
  // Built by hand in the order previous, target, changes, committed. For example, no previous and
  // one change of "a" without backup gives
  // {"previous":null,"target":…,"changes":[{"path":"a","backup":null}],"committed":false}.
  std::string out = "{\"previous\":";
  if (journal.previous) {
    QM_TRY(serialize_envelope(*journal.previous, out));
  } else {
    out += "null";
  }
  out += ",\"target\":";
  QM_TRY(serialize_envelope(journal.target, out));
  out += ",\"changes\":[";
  for (std::size_t i = 0; i < journal.changes.size(); ++i) {
    const Change& change = journal.changes[i];
    if (i > 0) out += ',';
    // Paths and backups go through nlohmann::json, so quotes and control characters come out
    // escaped.
    out += "{\"path\":" + dump_compact(nlohmann::json(change.path)) + ",\"backup\":" +
           (change.backup ? dump_compact(nlohmann::json(*change.backup)) : "null") + "}";
  }
  out += "],\"committed\":";
  out += journal.committed ? "true" : "false";
  out += '}';
  return out;
}

Result<Journal> read_journal(std::string_view text) {
  // Repeated keys are handled by the journal's own rule while parsing, before any field is read.
  QM_TRY_ASSIGN(value, parse_json(text, {.repeated_key_rule = journal_repeated_keys()}));
  RecordReader r(value, kJournalShape);
  Journal journal;
  journal.previous = r.get_with("previous", read_optional_envelope);
  journal.target = r.get_with("target", read_envelope);
  journal.changes = r.list("changes", read_change);
  journal.committed = r.get<bool>("committed");
  return r.finish(std::move(journal));
}

bool same_envelope(const Envelope& a, const Envelope& b) {
  // Only the signature and the manifest decide equality.
  return a.signature == b.signature && a.manifest == b.manifest;
}

std::set<std::string> collect_managed_paths(const Manifest* previous, const Manifest& target) {
  std::set<std::string> paths;
  // previous may be null; the set merges paths that both manifests share and keeps them sorted.
  for (const Manifest* manifest : {previous, &target}) {
    if (manifest == nullptr) continue;
    for (const Entry& entry : manifest->files) {
      if (entry.mode == EntryMode::kManaged) paths.insert(entry.path);
    }
  }
  return paths;
}

}  // namespace qm::update
