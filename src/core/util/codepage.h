#pragma once

#include <cstddef>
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

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// Text as read from a file of unknown encoding, in UTF-8: valid UTF-8
// stands, anything else is read as Windows-1252 (the ANSI code page of the
// files Windows programs wrote).
std::string utf8FromUtf8OrCp1252(std::string_view bytes);

// Appends one code point as UTF-8; a surrogate or a value beyond U+10FFFF
// becomes U+FFFD.
void appendUtf8(std::string& out, char32_t cp);

// UTF-16 (width 2) or UTF-32 (width 4) text without its byte order mark, in
// the given byte order, as UTF-8; what does not decode becomes U+FFFD.
std::string utf8FromWide(std::string_view bytes, std::size_t width, bool bigEndian);

// True when every character of the UTF-8 text has a Windows-1252 byte.
bool fitsCp1252(std::string_view utf8);

}  // namespace kelvaro::core::util
