/*
 * Converts between UTF-8 and Windows wide text and words system error codes, in Windows builds
 * alone. Both conversions call the system twice, first for the length and then to fill a string of
 * that size.
 */
#include "core/util/win_text.h"

#ifdef _WIN32

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace kelvaro::core::util {

std::wstring wideFromUtf8(std::string_view utf8) {
    // The system call treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string systemErrorText(unsigned long code) {
    // The wide form: the ANSI one would hand over the text in the ANSI code
    // page, which is not UTF-8 on most machines.
    wchar_t* buffer = nullptr;
    // The system allocates the text and stores its address in `buffer`, hence the cast and the
    // LocalFree after copying. Inserts such as "%1" stay unfilled, as no arguments are passed.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text = (n && buffer) ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.pop_back();
    // A code without a system text is shown by its number.
    if (text.empty()) return "error " + std::to_string(code);
    return utf8FromWide(text);
}

}  // namespace kelvaro::core::util

#endif
