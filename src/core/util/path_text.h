#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvaro::core::util {

// The one crossing between UTF-8 text (command lines, INI values, messages)
// and std::filesystem::path. A path is never built from a narrow std::string
// directly: on Windows that would read the bytes in the ANSI code page.
inline std::filesystem::path pathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8FromPath(const std::filesystem::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

}  // namespace kelvaro::core::util
