#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qm::device {

// Keeps, in order, every character that is a Unicode letter or number (any script) or one of
// space, '.', '_' and '-', and stops once `limit` characters are kept. Text that is not valid
// UTF-8 gives none.
std::optional<std::string> filter_device_label(std::string_view text, std::size_t limit);

// The label for a computer called `computer_name`: the filtered name cut to 64 characters, or
// "Linux PC" when there is no name or nothing of it survives.
std::string device_label_for(const std::optional<std::string>& computer_name);

// The label sent when this computer registers as a device: the host name, filtered.
std::string device_label();

}  // namespace qm::device
