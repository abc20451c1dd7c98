#pragma once

#include <string_view>

// Texts of the news feed command.
namespace qm::news::messages {

inline constexpr std::string_view kNewsUnavailable = "Новости временно недоступны";
inline constexpr std::string_view kInvalidNewsFeed = "Некорректная лента новостей";
inline constexpr std::string_view kInvalidEndpoint = "Invalid endpoint";

}  // namespace qm::news::messages
