#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kelvaro::core::util {

// What a window read of a project file: whether it was there, its size, its
// modification time and the SHA-256 of its bytes. Taken just before the
// window reads the file, so that a write that comes between the two shows
// up as a change later, never the other way round.
struct FileFingerprint {
    bool exists = false;  // a regular file (behind links) is there
    std::uint64_t size = 0;
    std::filesystem::file_time_type modified{};
    std::string sha256;  // empty when the file could not be read

    // The fingerprint of the file as it is now.
    static FileFingerprint of(const std::filesystem::path& file);

    bool operator==(const FileFingerprint&) const = default;
};

// Whether writing `file` now would overwrite what another program saved
// after `before` was taken: the file appeared, or its bytes differ (size or
// hash). A file that was removed since loses nothing when written again, and
// a new modification time over the same bytes (a program that saved without
// a change, a copy) is no change either. A file that cannot be read any more
// counts as changed.
bool changedSince(const FileFingerprint& before, const std::filesystem::path& file);

}  // namespace kelvaro::core::util
