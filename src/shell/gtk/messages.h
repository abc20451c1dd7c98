#pragma once

#include <string_view>

// Texts of the GTK shell. The refusals of window, tray and opener calls reach the page as they
// stand; the start-up one goes to the standard error stream after the shell's own prefix.
namespace qm::shell::gtk::messages {

inline constexpr std::string_view kWindowNotFound = "window not found";
inline constexpr std::string_view kNoPressedButton = "no pressed mouse button";
inline constexpr std::string_view kTrayIconUnreadable = "Failed to decode the tray icon";
inline constexpr std::string_view kNotAPath = "not a path";
// When the desktop names no reason for a link or folder it could not open.
inline constexpr std::string_view kCannotOpen = "cannot open";
inline constexpr std::string_view kCannotOpenDisplay = "cannot open display";

}  // namespace qm::shell::gtk::messages
