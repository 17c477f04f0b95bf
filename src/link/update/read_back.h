#pragma once

#include <filesystem>
#include <string>

#include "link/update/sequence_clock.h"

namespace kelvaro::link {

// Source file against read-back: equal when the read-back holds the source's
// bytes at the same positions (extra bytes at its end are not compared);
// unreadable or short files differ. The read-back file is deleted in every
// outcome.
bool CompareFiles(const std::filesystem::path& source, const std::filesystem::path& readBack);

// "20263171094512": year, month, day, hour, minute, second, millisecond as
// decimal numbers without leading zeros or separators.
std::string readBackTimeStamp(const LocalTime& time);

}  // namespace kelvaro::link
