#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// The text of a new file the programs write, line by line: a new file takes
// the platform's line break (CRLF on Windows), a file read in keeps its own.
inline std::string newFileLines(std::initializer_list<std::string_view> lines) {
#ifdef _WIN32
    constexpr std::string_view kBreak = "\r\n";
#else
    constexpr std::string_view kBreak = "\n";
#endif
    std::string text;
    for (auto line : lines) {
        text += line;
        text += kBreak;
    }
    return text;
}
