/*
 * Checks a file read back from the device against its source in blocks of 200 bytes, deletes the
 * copy, and builds the time stamp that goes into such a copy's name.
 */
#include "link/update/read_back.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

namespace kelvaro::link {

namespace {

// Whether `copy` holds `original`'s bytes from where both stand to the end
// of `original`.
bool holdsAllOf(std::ifstream& original, std::ifstream& copy) {
    std::array<char, 200> a{};
    std::array<char, 200> b{};
    for (;;) {
        original.read(a.data(), a.size());
        // The last block is usually shorter than the buffer; read() then sets the fail state, so
        // the count and not the stream's state decides.
        const std::streamsize got = original.gcount();
        if (got <= 0) return true;
        copy.read(b.data(), got);
        if (copy.gcount() < got) return false;
        if (!std::equal(a.begin(), a.begin() + got, b.begin())) return false;
    }
}

}  // namespace

bool CompareFiles(const std::filesystem::path& source, const std::filesystem::path& readBack) {
    bool equal = false;
    {
        std::ifstream original(source, std::ios::binary);
        std::ifstream copy(readBack, std::ios::binary);
        equal = original && copy && holdsAllOf(original, copy);
    }
    // Both streams are closed by now, since Windows refuses to delete an open file. A failed
    // deletion leaves the result unchanged.
    std::error_code ec;
    std::filesystem::remove(readBack, ec);
    return equal;
}

std::string readBackTimeStamp(const LocalTime& t) {
    std::string stamp;
    for (int part : {t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond}) {
        stamp += std::to_string(part);
    }
    return stamp;
}

}  // namespace kelvaro::link
