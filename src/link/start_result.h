#pragma once

#include <cstdint>

namespace kelvaro::link {

// What a start operation of the link did. Nothing starts on any result but
// Started.
enum class StartResult : std::int32_t {
    Started = 1,
    Busy = -1,       // an operation is running; nothing changed
    FileError = -2,  // the transfer file cannot be created or opened
    TooLong = -3,    // the file or length does not fit the region
    NoRegion = -4,   // a region index outside the memory map
};

}  // namespace kelvaro::link
