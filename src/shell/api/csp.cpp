/*
 * Builds the Content-Security-Policy header from a policy string. Directives are split on ';',
 * trimmed, rejoined with single spaces and separated by "; ". The script hashes are appended to
 * every directive whose first word is script-src.
 */
#include "shell/api/csp.h"

#include <vector>

namespace qm::shell {
namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The <= makes a trailing separator yield a final empty part, and an empty text yields one empty
  // part; both callers skip empty parts.
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string build_csp_header(std::string_view policy,
                             std::span<const std::string_view> script_hashes) {
  std::string header;
  for (std::string_view raw : split(policy, ';')) {
    std::string_view directive = trim(raw);
    if (directive.empty()) continue;
    std::vector<std::string_view> words;
    for (std::string_view word : split(directive, ' ')) {
      if (!word.empty()) words.push_back(word);
    }
    if (!header.empty()) header += "; ";
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i > 0) header += ' ';
      header += words[i];
    }
    // words is never empty here, because a trimmed non-empty directive starts with a non-space
    // character. Example: "script-src 'self'" with hash H becomes "script-src 'self' H".
    if (words.front() == "script-src") {
      for (std::string_view hash : script_hashes) {
        header += ' ';
        header += hash;
      }
    }
  }
  return header;
}

}  // namespace qm::shell
