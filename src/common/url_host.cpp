#include "common/url_host.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/url.h"

namespace qm::url_host {
namespace {

constexpr std::string_view kInvalid = "Invalid URL";

// Every dot splits, so "a..b" gives {"a","","b"} and "a." gives {"a",""}; the result is never
// empty.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Letters beyond the radix are refused, so "8" fails in octal and "a" fails in decimal.
int digit_value(char c, int radix) {
  int value = -1;
  if (is_digit(c)) value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < radix ? value : -1;
}

// One dotted part: decimal, "0x" hex or leading-zero octal. Values past 2^32 saturate; they
// fail the range checks of the caller either way.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  // A lone "0" stays decimal, "010" is octal 8, and a bare "0x" leaves no digits and reads as 0.
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = digit_value(c, radix);
    if (digit < 0) return std::nullopt;
    value = value * radix + digit;
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;
  }
  return value;
}

// One trailing dot is ignored, so "1.2.3.4." still ends in a number. A label like "0x1f" counts as
// numeric too, so such a host must then parse as IPv4 or be refused.
bool ends_in_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
    return true;
  }
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail(kInvalid);
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return fail(kInvalid);
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail(kInvalid);
  }
  // The last part fills every octet the others left out: "127.1" is 127.0.0.1.
  const std::uint64_t last_limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= last_limit) return fail(kInvalid);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

// The WHATWG IPv6 parser, embedded dotted IPv4 included; zone ids are refused.
Result<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  std::size_t group = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
  const auto bad = [] { return fail(kInvalid); };
  // A leading "::" is taken in one step, and the group index moves past one zero group before
  // `compress` records where the compressed run begins.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return bad();
    p += 2;
    compress = ++group;
  }
  while (p < in.size()) {
    if (group == 8) return bad();
    // Each "::" skips one group index, so it always stands for at least one zero group. "1::2"
    // puts 1 at group 0, sets `compress` to 2, and puts 2 at group 2.
    if (in[p] == ':') {
      if (compress) return bad();
      ++p;
      compress = ++group;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // A group holds at most four hex digits; a fifth digit is left in place and fails later as an
    // unexpected character.
    while (length < 4 && p < in.size() && digit_value(in[p], 16) >= 0) {
      value = value * 16 + digit_value(in[p], 16);
      ++p;
      ++length;
    }
    // A dot after the digits means the group was the first octet of an embedded IPv4. The pointer
    // rewinds to reread it as decimal, and two free groups must remain.
    if (at(p) == '.') {
      if (length == 0) return bad();
      p -= length;
      if (group > 6) return bad();
      int numbers_seen = 0;
      while (p < in.size()) {
        if (numbers_seen > 0) {
          if (in[p] != '.' || numbers_seen >= 4) return bad();
          ++p;
        }
        if (!is_digit(at(p))) return bad();
        std::optional<unsigned> octet;
        while (is_digit(at(p))) {
          const unsigned digit = in[p] - '0';
          // An octet that starts with 0 may not have more digits, so "01" is refused.
          if (!octet) {
            octet = digit;
          } else if (*octet == 0) {
            return bad();
          } else {
            *octet = *octet * 10 + digit;
          }
          if (*octet > 255) return bad();
          ++p;
        }
        // Two octets fill one 16-bit group, and the group index moves on after the second and the
        // fourth.
        address[group] = static_cast<std::uint16_t>(address[group] * 0x100 + *octet);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++group;
      }
      if (numbers_seen != 4) return bad();
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (p >= in.size()) return bad();
    } else if (p < in.size()) {
      return bad();
    }
    address[group++] = static_cast<std::uint16_t>(value);
  }
  // The groups written after `compress` are swapped to the end and zeros take their place: for
  // "1::2", group 2 swaps with group 7, giving 1:0:0:0:0:0:0:2.
  if (compress) {
    std::size_t swaps = group - *compress;
    group = 7;
    while (group != 0 && swaps > 0) {
      std::swap(address[group], address[*compress + swaps - 1]);
      --group;
      --swaps;
    }
  } else if (group != 8) {
    return bad();
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero groups is written as "::".
  std::optional<std::size_t> compress;
  // Starting `best` at 1 means only runs of two or more zero groups are compressed; a single zero
  // group is written as "0".
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t run = 0;
    while (i + run < 8 && address[i + run] == 0) ++run;
    if (run > best) {
      best = run;
      compress = i;
    }
    i += run == 0 ? 1 : run;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool skipping_zeros = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (skipping_zeros && address[i] == 0) continue;
    skipping_zeros = false;
    // The separator before this group is already written, so one more ":" makes "::", except at
    // group 0, which needs both.
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      skipping_zeros = true;
      continue;
    }
    std::string hex;
    // Digits are emitted without leading zeros, and a zero group still produces "0".
    for (unsigned v = address[i]; v != 0 || hex.empty(); v >>= 4)
      hex.insert(hex.begin(), kHex[v & 0xF]);
    out += hex;
    if (i != 7) out += ':';
  }
  return out + "]";
}

bool is_forbidden_domain_byte(unsigned char c) {
  if (c <= 0x20 || c == 0x7F) return true;
  constexpr std::string_view kForbidden = "#%/:<>?@[\\]^|";
  return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

Result<std::string> parse(std::string_view text) {
  if (text.empty()) return fail(kInvalid);
  if (text.front() == '[') {
    if (text.size() < 2 || text.back() != ']') return fail(kInvalid);
    QM_TRY_ASSIGN(address, parse_ipv6(text.substr(1, text.size() - 2)));
    return serialize_ipv6(address);
  }
  // Hosts are refused if they have bytes above 0x7F or any "xn--" label. So every domain accepted
  // here is plain ASCII, and no IDNA mapping is done.
  std::string domain = percent_decode(text);
  for (char& c : domain) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return fail(kInvalid);
    // "%" is forbidden, so a "%" left after decoding, whether unmatched or from "%25", fails the
    // host.
    if (is_forbidden_domain_byte(byte)) return fail(kInvalid);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (domain.empty()) return fail(kInvalid);
  for (const std::string_view label : split_dots(domain)) {
    if (label.starts_with("xn--")) return fail(kInvalid);
  }
  // The bare-domain checks above run before the IPv4 reading, so "example.0x1" is refused instead
  // of being kept as a domain.
  if (ends_in_number(domain)) return parse_ipv4(domain);
  return domain;
}

}  // namespace qm::url_host
