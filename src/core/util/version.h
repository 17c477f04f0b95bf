#pragma once

#include <string>
#include <string_view>

namespace kelvaro::core::util {

// "<program> <version>" and, when built from a git checkout, the git
// description in brackets: the first line of every program's --version.
std::string versionLine(std::string_view program);

}  // namespace kelvaro::core::util
