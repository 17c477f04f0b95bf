#pragma once

#include <filesystem>

namespace kelvaro::core::util {

// The folder holding the running program's executable; empty when the
// system does not say.
std::filesystem::path runningProgramFolder();

}  // namespace kelvaro::core::util
