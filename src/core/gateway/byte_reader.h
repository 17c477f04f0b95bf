#pragma once

// Little-endian reads from a byte buffer for the workbook readers. Every
// read is preceded by has(): the readers never look past the bytes they
// were given.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvaro::core::gateway {

struct Bytes {
    std::string_view data;

    std::size_t size() const { return data.size(); }
    bool has(std::size_t offset, std::size_t count) const {
        return offset <= data.size() && count <= data.size() - offset;
    }
    std::uint8_t u8(std::size_t offset) const { return static_cast<unsigned char>(data[offset]); }
    std::uint16_t u16(std::size_t offset) const {
        return static_cast<std::uint16_t>(u8(offset) | u8(offset + 1) << 8);
    }
    std::uint32_t u32(std::size_t offset) const {
        return static_cast<std::uint32_t>(u16(offset)) | static_cast<std::uint32_t>(u16(offset + 2)) << 16;
    }
};

}  // namespace kelvaro::core::gateway
