#pragma once

// Texts of the link's port failures. The link shows nothing itself; the
// window or the console prints them.

namespace kelvaro::link {

inline constexpr const char* kOpenError = "Error accessing specified device: ";
inline constexpr const char* kPortNotOpen = "Port not open";
inline constexpr const char* kWriteError = "Write error";
inline constexpr const char* kReadError = "Read error";

}  // namespace kelvaro::link
