#include "core/util/file_fingerprint.h"

#include <system_error>

#include "core/util/sha256.h"

namespace kelvaro::core::util {

namespace fs = std::filesystem;

FileFingerprint FileFingerprint::of(const fs::path& file) {
    FileFingerprint print;
    std::error_code ec;
    // Only a file holds someone's saved work; a folder in its place makes the
    // write fail with its own message.
    if (!fs::is_regular_file(file, ec)) return print;
    print.exists = true;
    print.modified = fs::last_write_time(file, ec);
    if (const auto digest = sha256OfFile(file)) {
        print.size = digest->bytes;
        print.sha256 = digest->sha256;
    }
    return print;
}

bool changedSince(const FileFingerprint& before, const fs::path& file) {
    const FileFingerprint now = FileFingerprint::of(file);
    if (!now.exists) return false;
    if (!before.exists) return true;
    if (now.sha256.empty()) return true;
    return now.size != before.size || now.sha256 != before.sha256;
}

}  // namespace kelvaro::core::util
