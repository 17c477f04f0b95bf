#pragma once

// Texts of the link's ports and their failures. The link shows nothing itself; the
// window or the console prints them.

namespace kelvaro::link {

inline constexpr const char* kOpenError = "Error accessing specified device: ";

// Beside a listed port that another program holds open (Windows).
inline constexpr const char* kPortInUse = "in use";

}  // namespace kelvaro::link
