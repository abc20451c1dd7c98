/*
 * Splits argument-file text into words in one pass: `quote` holds the open quote character or 0,
 * `current` builds the word, and `in_token` records that a word has begun. Because of that flag,
 * an empty pair of quotes still yields an empty word.
 */
#include "tests/support/argument_file.h"

namespace qm::test {

std::vector<std::string> parse_argument_file(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  bool in_token = false;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else if (c == '\\' && i + 1 < text.size()) {
        const char next = text[++i];
        current += next == 'n'   ? '\n'
                   : next == 'r' ? '\r'
                   : next == 't' ? '\t'
                   : next == 'f' ? '\f'
                                 : next;
      } else {
        current += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      if (in_token) out.push_back(current);
      current.clear();
      in_token = false;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      if (in_token) out.push_back(current);
      current.clear();
      in_token = false;
    } else if (c == '"' || c == '\'') {
      // The quote character is not kept, and quoted text joins what surrounds it: ab"c d" gives
      // the one word "abc d". An unclosed quote takes the rest of the text into the last word.
      quote = c;
      in_token = true;
    } else {
      current += c;
      in_token = true;
    }
  }
  if (in_token) out.push_back(current);
  return out;
}

}  // namespace qm::test
