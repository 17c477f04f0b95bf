#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The byte layout of the two device images, shared by the builder and the
// decoder so that both read the same numbers.
namespace kelvaro::core::images {

// bank.bin: header of three u32 offsets, then the group table.
inline constexpr std::uint32_t kGroupTableOffset = 12;
inline constexpr std::size_t kGroupRecord = 8;
inline constexpr std::size_t kNodeRecordLarge = 18;
inline constexpr std::size_t kNodeRecordSmall = 19;
inline constexpr std::size_t kVarRecordLarge = 19;
inline constexpr std::size_t kVarRecordSmall = 20;
// Settings block: 8 bytes, plus the 5 request time bytes for a period 0..6.
inline constexpr std::size_t kSettingsFixedSize = 8;
inline constexpr std::size_t kRequestTimeSize = 5;

// Hour, minute, day of month, weekday, month.
using RequestTime = std::array<std::uint8_t, kRequestTimeSize>;

// The M-Bus data field code (DIF) written for a Dim index: 8, 16, 32, 64,
// 24, 48 bit integer, 32-bit real, variable length; 16-bit for any other.
std::uint8_t dataFieldCode(std::uint8_t dim);

// The small device numbers the parities the other way round: 1 odd, 2 even.
std::uint8_t smallDeviceParity(std::uint8_t parity);

// Eight packed BCD digits of the low eight decimal digits of the address,
// digit k in bits 4k..4k+3 (12345678 gives 0x12345678).
std::uint32_t packedBcd(std::uint32_t address);

// ---- bank1_K.bin -----------------------------------------------------------

// Length of bank1_K.bin for the small device, and where its checksum lies.
inline constexpr std::size_t kParameterImageSize = 2048;
inline constexpr std::size_t kChecksumOffset = 2044;

// One field of the parameter image: count items of width bytes each.
// fixedValue is the value every image holds; named fields have none.
struct ParameterField {
    std::size_t offset;
    std::size_t width;
    std::size_t count;
    std::string_view name;
    std::optional<std::uint32_t> fixedValue;
};

// Every field from offset 0 to the checksum, in order, without gaps.
std::span<const ParameterField> parameterFields();

// The values of the parameter image that a project sets.
struct ParameterBlock {
    std::array<std::uint8_t, 4> ip = {192, 168, 0, 10};
    std::array<std::uint8_t, 4> mask = {255, 255, 255, 0};
    std::array<std::uint8_t, 4> gateway = {255, 255, 255, 255};
    std::uint32_t groupTableOffset = 0;
    std::uint32_t titleOffset = 0;
    std::uint8_t titleLength = 0;
    std::uint8_t mbusOpzione = 0;
    RequestTime requestTime = {0, 0, 0, 0, 0};
    std::uint8_t groupCount = 0;
    std::uint8_t enLog = 0;
    std::uint8_t logEndMonth = 0;
};

// The 2048 bytes of the parameter image with its checksum.
std::string serializeParameterBlock(const ParameterBlock& block);

// Unsigned 32-bit sum of the bytes.
std::uint32_t byteSum(std::string_view bytes);

}  // namespace kelvaro::core::images
