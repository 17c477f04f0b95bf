#pragma once

#include <filesystem>
#include <string>

#include "core/util/error.h"

namespace kelvaro::core::util {

// Reads a whole file as bytes; "Unable to read <file>" when it cannot.
Result<std::string> readFile(const std::filesystem::path& source);

}  // namespace kelvaro::core::util
