#pragma once

#include <filesystem>
#include <string_view>

#include "core/util/error.h"

namespace kelvaro::core::util {

// Writes the bytes to a temporary file in the same folder and renames it
// over the target, so a failure never leaves a half-written file behind.
// The error names the target file.
Result<void> writeFileAtomic(const std::filesystem::path& target, std::string_view bytes);

// Reads a whole file as bytes.
Result<std::string> readFile(const std::filesystem::path& source);

}  // namespace kelvaro::core::util
