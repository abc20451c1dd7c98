#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"

namespace qm {

// A string as the scanner delivers it.
struct JsonString {
  std::string_view value;   // decoded
  std::string_view quoted;  // as written in the text, with its quotes
  // True when `quoted` is already the canonical form of `value` (the text used no escape, so
  // nothing in it needs one).
  bool plain = false;
};

// How a scan ended.
struct JsonScanOutcome {
  enum Kind {
    kAccepted,   // one well-formed value and nothing but white space after it
    kStopped,    // the handler returned false (it keeps its own reason)
    kMalformed,  // not JSON; `position` is the byte offset where reading failed
  } kind = kMalformed;
  std::size_t position = 0;
};

// Reads JSON text in one pass and hands each event to `handler`, without building a value and
// without copying strings that need no decoding. It accepts exactly the texts parse_json accepts
// (same grammar, UTF-8 and surrogate rules, a leading UTF-8 byte order mark, numbers beyond a
// double refused) except for the nesting bound and repeated keys, which are the handler's
// business: it sees every container open and every key. Numbers arrive as nlohmann's reader
// delivers them: a whole number without sign as unsigned, a negative one as signed, anything
// else, or a whole number outside 64 bits, as a double. The stack of open containers grows only
// while the handler lets it, so a handler must bound the depth.
//
// Handler: bool null(), boolean(bool), number_unsigned(std::uint64_t), number_integer(
// std::int64_t), number_float(double), string(const JsonString&), key(const JsonString&),
// start_object(), end_object(), start_array(), end_array(). Views stay valid only during the call.
template <class Handler>
JsonScanOutcome scan_json(std::string_view text, Handler& handler);

namespace json_scan_detail {

class Scanner {
 public:
  explicit Scanner(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  template <class Handler>
  JsonScanOutcome run(Handler& handler);

 private:
  JsonScanOutcome malformed() const {
    return {.kind = JsonScanOutcome::kMalformed, .position = static_cast<std::size_t>(p_ - begin_)};
  }

  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word) {
      return false;
    }
    p_ += word.size();
    return true;
  }

  // Reads a string starting at its opening quote into `out`.
  bool read_string(JsonString& out);
  bool read_escape();
  bool read_utf8();
  bool read_hex4(std::uint32_t& code);

  // Reads a number; calls the handler's matching member.
  template <class Handler>
  bool read_number(Handler& handler, bool& stopped);

  const char* begin_;
  const char* p_;
  const char* end_;
  std::string decoded_;
  std::vector<bool> open_;  // true for an array
};

inline bool Scanner::read_hex4(std::uint32_t& code) {
  if (end_ - p_ < 4) return false;
  code = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = *p_++;
    code <<= 4;
    if (c >= '0' && c <= '9') {
      code |= static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      code |= static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      code |= static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
  }
  return true;
}

// After the backslash: one escape, appended to decoded_. A high surrogate must be followed by
// an escaped low one; a lone low surrogate is refused.
inline bool Scanner::read_escape() {
  if (p_ == end_) return false;
  const char c = *p_++;
  switch (c) {
    case '"':
    case '\\':
    case '/':
      decoded_ += c;
      return true;
    case 'b':
      decoded_ += '\b';
      return true;
    case 'f':
      decoded_ += '\f';
      return true;
    case 'n':
      decoded_ += '\n';
      return true;
    case 'r':
      decoded_ += '\r';
      return true;
    case 't':
      decoded_ += '\t';
      return true;
    case 'u':
      break;
    default:
      return false;
  }
  std::uint32_t code = 0;
  if (!read_hex4(code)) return false;
  if (code >= 0xDC00 && code <= 0xDFFF) return false;
  if (code >= 0xD800 && code <= 0xDBFF) {
    std::uint32_t low = 0;
    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
    p_ += 2;
    if (!read_hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(decoded_, code);
  return true;
}

// One multi-byte UTF-8 sequence at p_ (well-formed: no overlong form, surrogate or code point
// past U+10FFFF); moves past it.
inline bool Scanner::read_utf8() {
  const Utf8Step step = next_utf8({p_, static_cast<std::size_t>(end_ - p_)});
  if (!step.valid) return false;
  p_ += step.length;
  return true;
}

inline bool Scanner::read_string(JsonString& out) {
  const char* open = p_++;
  const char* run = p_;  // start of the bytes not yet copied into decoded_
  bool escaped = false;
  while (true) {
    // The common case: plain ASCII up to the closing quote, eight bytes at a time while none of
    // them is a quote, a backslash, a control character or non-ASCII (a false alarm only hands
    // the bytes to the loop below).
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    while (end_ - p_ >= 8) {
      std::uint64_t x = 0;
      std::memcpy(&x, p_, sizeof x);
      const std::uint64_t quote = x ^ (kOnes * '"');
      const std::uint64_t backslash = x ^ (kOnes * '\\');
      const std::uint64_t stop = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                                 ((x - kOnes * 0x20) & ~x) | x;
      if ((stop & kHighs) != 0) break;
      p_ += 8;
    }
    while (p_ != end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p_;
    }
    if (p_ == end_) return false;
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') break;
    if (c < 0x20) return false;
    if (c >= 0x80) {
      if (!read_utf8()) return false;
      continue;
    }
    // A backslash.
    if (!escaped) {
      decoded_.clear();
      escaped = true;
    }
    decoded_.append(run, p_);
    ++p_;
    if (!read_escape()) return false;
    run = p_;
  }
  const char* close = p_++;
  out.quoted = std::string_view(open, static_cast<std::size_t>(p_ - open));
  out.plain = !escaped;
  if (escaped) {
    decoded_.append(run, close);
    out.value = decoded_;
  } else {
    out.value = std::string_view(open + 1, static_cast<std::size_t>(close - open - 1));
  }
  return true;
}

template <class Handler>
bool Scanner::read_number(Handler& handler, bool& stopped) {
  const char* start = p_;
  const bool negative = *p_ == '-';
  if (negative) ++p_;
  auto digit = [this] { return p_ != end_ && *p_ >= '0' && *p_ <= '9'; };
  if (!digit()) return false;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  if (*p_ == '0') {
    ++p_;
  } else {
    while (digit()) {
      const auto d = static_cast<std::uint64_t>(*p_ - '0');
      overflow = overflow || __builtin_mul_overflow(magnitude, 10, &magnitude) ||
                 __builtin_add_overflow(magnitude, d, &magnitude);
      ++p_;
    }
  }
  bool whole = true;
  if (p_ != end_ && *p_ == '.') {
    whole = false;
    ++p_;
    if (!digit()) return false;
    while (digit()) ++p_;
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    whole = false;
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (!digit()) return false;
    while (digit()) ++p_;
  }
  if (whole && !overflow) {
    if (!negative) {
      stopped = !handler.number_unsigned(magnitude);
      return true;
    }
    constexpr std::uint64_t kMostNegative = std::uint64_t{1} << 63;
    if (magnitude <= kMostNegative) {
      const auto value =
          magnitude == kMostNegative ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
      stopped = !handler.number_integer(value);
      return true;
    }
  }
  // Fractions, exponents and whole numbers beyond 64 bits: the value nlohmann's reader gives
  // (its own conversion, independent of the process locale), refused beyond the range of a
  // double. Rare in the documents read this way.
  const auto number = nlohmann::json::parse(start, p_, nullptr, /*allow_exceptions=*/false);
  if (!number.is_number_float()) return false;
  stopped = !handler.number_float(number.get<double>());
  return true;
}

template <class Handler>
JsonScanOutcome Scanner::run(Handler& handler) {
  const JsonScanOutcome stop{.kind = JsonScanOutcome::kStopped};
  if (end_ - p_ >= 3 && std::string_view(p_, 3) == "\xEF\xBB\xBF") p_ += 3;
  JsonString string;
  bool stopped = false;
  bool member = false;  // the next value is an object's member: its key comes first
  // Each pass reads one value (opening a container counts) and then what closes or follows it.
  while (true) {
    skip_space();
    if (member) {
      if (p_ == end_ || *p_ != '"' || !read_string(string)) return malformed();
      if (!handler.key(string)) return stop;
      skip_space();
      if (p_ == end_ || *p_ != ':') return malformed();
      ++p_;
      skip_space();
      member = false;
    }
    if (p_ == end_) return malformed();
    switch (*p_) {
      case '{':
      case '[': {
        const bool array = *p_ == '[';
        ++p_;
        if (!(array ? handler.start_array() : handler.start_object())) return stop;
        skip_space();
        if (p_ != end_ && *p_ == (array ? ']' : '}')) {
          ++p_;
          if (!(array ? handler.end_array() : handler.end_object())) return stop;
          break;
        }
        open_.push_back(array);
        member = !array;
        continue;
      }
      case '"':
        if (!read_string(string)) return malformed();
        if (!handler.string(string)) return stop;
        break;
      case 't':
        if (!literal("true")) return malformed();
        if (!handler.boolean(true)) return stop;
        break;
      case 'f':
        if (!literal("false")) return malformed();
        if (!handler.boolean(false)) return stop;
        break;
      case 'n':
        if (!literal("null")) return malformed();
        if (!handler.null()) return stop;
        break;
      default:
        if (*p_ != '-' && (*p_ < '0' || *p_ > '9')) return malformed();
        if (!read_number(handler, stopped)) return malformed();
        if (stopped) return stop;
    }
    // After a value: close containers until a comma leads to the next element or member.
    while (true) {
      skip_space();
      if (open_.empty()) {
        if (p_ != end_) return malformed();
        return {.kind = JsonScanOutcome::kAccepted};
      }
      if (p_ == end_) return malformed();
      const bool array = open_.back();
      if (*p_ == ',') {
        ++p_;
        member = !array;
        break;
      }
      if (*p_ != (array ? ']' : '}')) return malformed();
      ++p_;
      open_.pop_back();
      if (!(array ? handler.end_array() : handler.end_object())) return stop;
    }
  }
}

}  // namespace json_scan_detail

template <class Handler>
JsonScanOutcome scan_json(std::string_view text, Handler& handler) {
  json_scan_detail::Scanner scanner(text);
  return scanner.run(handler);
}

}  // namespace qm
