#pragma once

// The data codings of EN 13757-3 records: integers, BCD, reals, variable
// length data and the date/time types F, G, I and J.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/mbus_wire/answer.h"

namespace kelvaro::core::mbus_wire {

// Little-endian unsigned value of `count` (at most 8) bytes.
std::uint64_t readUnsigned(const std::uint8_t* bytes, std::size_t count);
// The BCD digits of `count` bytes sent least significant byte first.
std::string bcdDigits(const std::uint8_t* bytes, std::size_t count);

// Data bytes of a data field code (0 for 13 and 15, which have no fixed size).
std::size_t dataFieldSize(std::uint8_t dataField);
// Data bytes after a variable-length byte; nothing for reserved codes.
std::optional<std::size_t> lvarSize(std::uint8_t lvar);

// Fills meaning, unit, value or text of a record whose header and data are read.
void decodeValue(Record& record);
// A counter of the fixed data structure with its unit code.
void fixedCounter(Record& record, std::uint8_t unitCode, bool binary);

}  // namespace kelvaro::core::mbus_wire
