/*
 * Builds the label this computer registers under from its host name. ICU decodes the UTF-8 and
 * classifies each code point; the label falls back to the default when the name is missing,
 * ill-formed or filtered to nothing.
 */
#include "device/device_label.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "device/messages.h"
#include "platform/host_name.h"

namespace qm::device {
namespace {

bool is_kept(UChar32 c) {
  if (c == ' ' || c == '.' || c == '_' || c == '-') return true;
  // Letters of any script come through the Alphabetic property, digits and other numbers through
  // the general category.
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  int type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

std::optional<std::string> filter_device_label(std::string_view text, std::size_t limit) {
  std::string kept;
  // Counts code points, not bytes: 64 kept characters can take up to 256 bytes.
  std::size_t count = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t offset = 0;
  bool full = false;
  while (offset < length) {
    int32_t start = offset;
    UChar32 c = 0;
    // NOLINTNEXTLINE(bugprone-inc-dec-in-conditions): ICU's decoding macro advances `offset`
    U8_NEXT(bytes, offset, length, c);
    // U8_NEXT gives a negative code point for an ill-formed sequence, which rejects the whole
    // name.
    if (c < 0) return std::nullopt;
    // Keep decoding after the limit: a name that is not valid UTF-8 anywhere is not used.
    if (full || !is_kept(c)) continue;
    // The original bytes of each kept character are copied, not re-encoded.
    kept.append(
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    // With a limit of 0 the count never equals it, so nothing is cut.
    full = ++count == limit;
  }
  return kept;
}

std::string device_label_for(const std::optional<std::string>& computer_name) {
  if (!computer_name) return std::string(messages::kDefaultDeviceLabel);
  auto label = filter_device_label(*computer_name, 64);
  if (!label || label->empty()) return std::string(messages::kDefaultDeviceLabel);
  return *label;
}

std::string device_label() { return device_label_for(platform::host_name()); }

}  // namespace qm::device
