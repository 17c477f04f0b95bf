#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/util/error.h"

namespace kelvaro::core::workspace {

// An INI file read and written key by key, the way the Windows profile-string
// functions do it:
//  - a missing file, section or key reads as the empty text;
//  - section and key names compare without regard to ASCII case, and blanks
//    around names and values are ignored when reading;
//  - writing a key creates the file and the section when they are missing,
//    replaces only the line of that key and keeps every other line as it was;
//  - texts are UTF-8 here; the file is written in Windows-1252, which the
//    older Windows programs read, while all of it fits that code page (a new
//    file too), and in UTF-8 with a byte order mark once a text does not
//    fit. Both are read, and so are unmarked UTF-8 files;
//  - values are stored as they stand, without escaping (so "\Plant1" stays
//    "\Plant1"); a value enclosed in a pair of matching quotes reads without
//    them, as on Windows.
// Every write replaces the file atomically. The file is read afresh on every
// call, so two IniFile objects on the same path never disagree.
class IniFile {
public:
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // The value of key in section, or the empty text.
    std::string readString(std::string_view section, std::string_view key) const;

    // Sets key in section to value. Fails with "Unable to write to <path>",
    // followed by the system's reason when the file could not be written.
    Result<void> writeString(std::string_view section, std::string_view key, std::string_view value);

private:
    std::filesystem::path path_;
};

}  // namespace kelvaro::core::workspace
