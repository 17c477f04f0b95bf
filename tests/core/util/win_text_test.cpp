// The Windows text crossings. The Windows check also runs these under a
// French locale (ANSI code page 1252), where the system's texts hold letters
// outside ASCII.

#include <gtest/gtest.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <string>

#include "core/util/win_text.h"

namespace kelvaro::core::util {
namespace {

bool validUtf8(const std::string& text) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr,
                               0) > 0;
}

TEST(WinText, Utf8AndWideRoundTrip) {
    for (const std::string text : {"", "COM3", "Zürich", "Łódź", "C:\\Users\\Jürgen Müller\\bin\\", "\xF0\x9F\x94\x8C"}) {
        EXPECT_EQ(utf8FromWide(wideFromUtf8(text)), text);
    }
    EXPECT_EQ(wideFromUtf8("Łódź"), L"\u0141\u00F3d\u017A");
}

TEST(WinText, SystemErrorTextIsUtf8WithoutTheLineBreak) {
    for (const unsigned long code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}) {
        const std::string text = systemErrorText(code);
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(validUtf8(text)) << text;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
    EXPECT_EQ(systemErrorText(0x3FFFFFFF), "error 1073741823");
    // Under the French locale, "access denied" carries an accented letter:
    // the ANSI text would hold it as one Windows-1252 byte.
    const char* lang = std::getenv("LANG");
    if (lang && std::string(lang).starts_with("fr")) {
        EXPECT_NE(systemErrorText(ERROR_ACCESS_DENIED).find("\xC3\xA8"), std::string::npos)
            << systemErrorText(ERROR_ACCESS_DENIED);
    }
}

}  // namespace
}  // namespace kelvaro::core::util
#endif
