#pragma once

// The system calls the atomic writer and its journal make, one set per
// system (file_calls_posix.cpp, file_calls_win32.cpp). Each returns 0 or
// the system's error code (errno, or GetLastError on Windows), so that
// messages can give the system's reason.

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvaro::core::util::file_calls {

using SysCode = unsigned long;

// The system's text for a code, in UTF-8.
std::string systemReason(SysCode code);

bool isMissing(SysCode code);
bool alreadyExists(SysCode code);

// Creates the file (it must not exist), writes all bytes and flushes them
// to the disk. A file that could not be completed is removed.
SysCode writeNewFile(const std::filesystem::path& path, std::string_view bytes);

// The whole file into out.
SysCode readWholeFile(const std::filesystem::path& path, std::string& out);

// Renames from over to, replacing to.
SysCode replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

SysCode removeFile(const std::filesystem::path& path);

// Makes the renames in the folder durable, where the system needs that and
// the file system can do it.
void flushFolder(const std::filesystem::path& folder);

}  // namespace kelvaro::core::util::file_calls
