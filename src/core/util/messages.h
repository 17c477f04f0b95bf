#pragma once

// Texts of the file helpers in core/util. "%s" placeholders are filled by
// formatText, in order.
namespace kelvaro::core::util::messages {

// A file that could not be written: the file, then the system's reason
// ("No space left on device").
inline constexpr const char* kUnableToWrite = "Unable to write to %s: %s";

// A file that could not be read.
inline constexpr const char* kUnableToRead = "Unable to read %s";

// The files of one set must lie in one folder.
inline constexpr const char* kSetInOneFolder = "Unable to write to %s: the files of one set must lie in one folder";

}  // namespace kelvaro::core::util::messages
