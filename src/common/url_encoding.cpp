/*
 * Percent-encodes URL parts, decodes "%XX" escapes, and splits form-encoded queries. `in_set`
 * decides byte by byte which characters `append_encoded` escapes for each part. `percent_decode`
 * reverses the escapes without checking UTF-8, and `parse_form_query` builds on it and then
 * repairs bad UTF-8.
 */
#include "common/url_encoding.h"

#include "common/url.h"
#include "common/utf8.h"

namespace qm {
namespace url_encoding {
namespace {

// The sets nest. Fragment covers space, quote, angle brackets and backquote. The path set adds
// "#", "?", "{" and "}". Userinfo adds the delimiters below. The special-query set leaves
// backquote out but adds "'" and "#".
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (c) {
    case ' ':
    case '"':
    case '<':
    case '>':
      return true;
    case '`':
      return set != EncodeSet::kSpecialQuery;
    case '#':
      return set != EncodeSet::kFragment;
    case '\'':
      return set == EncodeSet::kSpecialQuery;
    case '?':
    case '{':
    case '}':
      return set == EncodeSet::kPath || set == EncodeSet::kUserinfo;
    case '/':
    case ':':
    case ';':
    case '=':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return set == EncodeSet::kUserinfo;
    default:
      return false;
  }
}

}  // namespace

// Each byte of the set becomes "%" plus its two hex nibbles; a space, 0x20, becomes "%20".
void append_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (!in_set(c, set)) {
      out += ch;
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
  }
}

}  // namespace url_encoding

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// An escape needs both hex digits in the text, so a "%4" at the end stays as written. Decoded
// bytes are not checked as UTF-8.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Empty items between "&" are skipped, and an item without "=" gets an empty value: "a=1&&b" gives
// {a,1} and {b,""}.
std::vector<FormPair> parse_form_query(std::string_view query) {
  std::vector<FormPair> pairs;
  std::size_t start = 0;
  while (true) {
    const std::size_t amp = query.find('&', start);
    const std::string_view item =
        query.substr(start, amp == std::string_view::npos ? amp : amp - start);
    if (!item.empty()) {
      const std::size_t eq = item.find('=');
      std::string name(item.substr(0, eq));
      std::string value(eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1));
      // Form encoding writes a space as "+"; it is read back before the escapes are decoded.
      for (std::string* part : {&name, &value}) {
        for (char& c : *part) {
          if (c == '+') c = ' ';
        }
        *part = decode_utf8_lossy(percent_decode(*part));
      }
      pairs.push_back({std::move(name), std::move(value)});
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return pairs;
}

}  // namespace qm
