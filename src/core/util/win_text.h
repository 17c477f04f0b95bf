#pragma once

// Text crossings of the Windows API: the wide strings it takes and gives,
// and its error texts, always as UTF-8 on our side.

#ifdef _WIN32

#include <string>
#include <string_view>

namespace kelvaro::core::util {

std::wstring wideFromUtf8(std::string_view utf8);
std::string utf8FromWide(std::wstring_view wide);

// The system's text for an error code (GetLastError()), in UTF-8, without
// the closing period and line break; "error N" when the system has no text
// for it.
std::string systemErrorText(unsigned long code);

}  // namespace kelvaro::core::util

#endif
