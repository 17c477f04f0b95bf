#pragma once

#include <string>
#include <string_view>

namespace kelvaro::core::util {

// Converts UTF-8 text to Windows-1252, one byte per character. A character
// the code page cannot hold (or an invalid UTF-8 sequence) becomes '?'.
std::string utf8ToCp1252(std::string_view utf8);

// Converts Windows-1252 bytes back to UTF-8. The five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of
// the same value, as Windows does.
std::string cp1252ToUtf8(std::string_view bytes);

}  // namespace kelvaro::core::util
