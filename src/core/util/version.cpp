/*
 * Builds a program's version line, leaving out the brackets when the git description is empty.
 */
#include "core/util/version.h"

#include "core/util/version_info.h"

namespace kelvaro::core::util {

std::string versionLine(std::string_view program) {
    std::string line = std::string(program) + " " + kVersion;
    if (*kGitDescription != '\0') line += std::string(" (") + kGitDescription + ")";
    return line;
}

}  // namespace kelvaro::core::util
