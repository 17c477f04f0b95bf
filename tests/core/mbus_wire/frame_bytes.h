#pragma once

#include <algorithm>
#include <cstdint>

#include "core/mbus_wire/answer.h"

// A long fixed data header (identification 12345678, KAM, version 1, medium 4) before `records`.
inline kelvaro::core::mbus_wire::Bytes withHeader(const kelvaro::core::mbus_wire::Bytes& records) {
    kelvaro::core::mbus_wire::Bytes data(12 + records.size());
    const std::uint8_t header[12] = {0x78, 0x56, 0x34, 0x12, 0x2D, 0x2C, 0x01, 0x04, 0x01, 0x00, 0x00, 0x00};
    std::copy(header, header + 12, data.begin());
    std::copy(records.begin(), records.end(), data.begin() + 12);
    return data;
}
