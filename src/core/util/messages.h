#pragma once

// Texts of the file helpers and the XML loader in core/util. Placeholders
// are filled by formatText, in order.
namespace kelvaro::core::util::messages {

// A file that could not be written: the file, then the system's reason
// ("No space left on device").
inline constexpr const char* kUnableToWrite = "Unable to write to %s: %s";

// A file that could not be read.
inline constexpr const char* kUnableToRead = "Unable to read %s";

// The files of one set must lie in one folder.
inline constexpr const char* kSetInOneFolder = "Unable to write to %s: the files of one set must lie in one folder";

// The file's name, what is wrong, then line and column.
inline constexpr const char* kXmlNotWellFormed = "%s: not well-formed XML: %s at line %d, column %d";
// What is wrong, for the faults the parser itself lets through.
inline constexpr const char* kXmlSecondRoot = "a second root element";
inline constexpr const char* kXmlNul = "a NUL character";
// The attribute's name.
inline constexpr const char* kXmlAttributeTwice = "the attribute \"%s\" is given twice in one element";
// The file's name, the limit, then line and column of the element beyond it.
inline constexpr const char* kXmlTooDeep = "%s: elements are nested more than %d levels deep at line %d, column %d";

// The file's name.
inline constexpr const char* kFileMissing = "%s does not exist";
inline constexpr const char* kFileNotRegular = "%s is not a regular file (a folder, a device or a pipe); it is not read";
// The file's name, its size in bytes, the limit in megabytes.
inline constexpr const char* kFileTooLarge = "%s has %d bytes; files over %d MB are not read";

}  // namespace kelvaro::core::util::messages
