/*
 * Reads a file in binary mode, so line ends arrive unchanged, and returns its bytes as one string.
 */
#include "core/util/file_read.h"

#include <fstream>
#include <sstream>

#include "core/util/messages.h"
#include "core/util/path_text.h"
#include "core/util/text_format.h"

namespace kelvaro::core::util {

Result<std::string> readFile(const std::filesystem::path& source) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return fail(ErrorKind::Io, formatText(messages::kUnableToRead, {utf8FromPath(source)}));
    std::ostringstream buffer;
    // An empty file sets failbit on buffer, not on in, and yields an empty string.
    buffer << in.rdbuf();
    if (in.bad()) return fail(ErrorKind::Io, formatText(messages::kUnableToRead, {utf8FromPath(source)}));
    return buffer.str();
}

}  // namespace kelvaro::core::util
