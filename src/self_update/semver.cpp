/*
 * Parses and orders semantic versions, keeping every number as decimal text. parse_semver splits
 * off the build metadata at the first '+', then the pre-release at the first '-', and requires
 * exactly three core numbers. compare orders the core numbers by value, then the pre-release
 * lists, then the build lists. The build lists act as a final tie-break, so texts that differ
 * never compare equal.
 */
#include "self_update/semver.h"

#include <algorithm>

namespace qm::self_update {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

bool has_leading_zero(std::string_view digits) { return digits.size() > 1 && digits[0] == '0'; }

// Empty pieces are kept: "1..2" gives {"1", "", "2"} and "" gives {""}. The empty identifiers then
// fail is_digits or is_identifier.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    // On the last piece end is npos, so end - start wraps around; substr clamps the length to what
    // remains.
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool fits_u64(std::string_view digits) {
  constexpr std::string_view kMax = "18446744073709551615";
  // Texts of equal length compare like their values. "18446744073709551616" has twenty digits and
  // sorts above kMax, so it is rejected.
  return digits.size() < kMax.size() || (digits.size() == kMax.size() && digits <= kMax);
}

int sign(int value) { return (value > 0) - (value < 0); }

// Decimal values of any length, compared without overflow: by length, then by text.
int compare_digits(std::string_view a, std::string_view b) {
  // Comparing by length first is correct only for digits with no leading zeros, so callers strip
  // them or parse_semver forbids them.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return sign(a.compare(b));
}

std::string_view strip_zeros(std::string_view digits) {
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  return digits;
}

// Numeric identifiers rank below alphanumeric ones and compare by value; build metadata may carry
// leading zeros, and of two equal values the one with fewer ranks lower.
int compare_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = is_digits(a);
  const bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    // Build identifiers "01" and "1" have the same value. The tie then goes to length, so "1"
    // ranks below "01".
    if (int by_value = compare_digits(strip_zeros(a), strip_zeros(b)); by_value != 0) {
      return by_value;
    }
    return compare_digits(a, b);
  }
  if (a_numeric != b_numeric) return a_numeric ? -1 : 1;
  return sign(a.compare(b));
}

int compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (int order = compare_identifier(a[i], b[i]); order != 0) return order;
  }
  if (a.size() == b.size()) return 0;
  // When one list is a prefix of the other, the shorter ranks lower: "alpha" comes before
  // "alpha.1".
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  std::string_view rest = text;
  // The '+' is found first so that a '-' inside build metadata, as in "1.0.0+build-5", is not
  // taken as a pre-release.
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    version.build = split(rest.substr(plus + 1), '.');
    if (!std::all_of(version.build.begin(), version.build.end(),
                     [](const std::string& id) { return is_identifier(id); })) {
      return std::nullopt;
    }
    rest = rest.substr(0, plus);
  }
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    version.pre = split(rest.substr(dash + 1), '.');
    for (const std::string& id : version.pre) {
      // Numeric pre-release identifiers may not have leading zeros ("rc.01" is rejected); build
      // identifiers may.
      if (!is_identifier(id) || (is_digits(id) && has_leading_zero(id))) return std::nullopt;
    }
    rest = rest.substr(0, dash);
  }
  const std::vector<std::string> core = split(rest, '.');
  if (core.size() != 3) return std::nullopt;
  for (const std::string& number : core) {
    // No core number can have a leading zero, so "01.0.0" is rejected but "0.0.0" is accepted.
    if (!is_digits(number) || has_leading_zero(number) || !fits_u64(number)) return std::nullopt;
  }
  version.major = core[0];
  version.minor = core[1];
  version.patch = core[2];
  return version;
}

int compare(const SemVer& a, const SemVer& b) {
  for (auto part : {&SemVer::major, &SemVer::minor, &SemVer::patch}) {
    if (int order = compare_digits(a.*part, b.*part); order != 0) return order;
  }
  // A version without a pre-release ranks above the same version with one.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  if (int order = compare_lists(a.pre, b.pre); order != 0) return order;
  // Without build metadata a version ranks lowest.
  if (a.build.empty() != b.build.empty()) return a.build.empty() ? -1 : 1;
  return compare_lists(a.build, b.build);
}

}  // namespace qm::self_update
