/*
 * Converts between C++ values and the bytes of the device images. The field functions move
 * integers and byte runs to or from a record at a given base, without bounds checks of their own,
 * so the caller must have sized the buffer first. A table of fields describes the whole parameter
 * image, and the serializer fills a zeroed block from it, lays the project's values over that and
 * sums the bytes at the end. The small code conversions are pure functions with no shared state.
 */
#include "core/images/image_layout.h"

#include "core/mbus/value_tables.h"
#include "core/settings/pargen_elements.h"

namespace kelvaro::core::images {

// The shift picks the value's byte for each position. Little-endian 125000 (0x0001E848) becomes 48
// E8 01 00; a big-endian four-byte 5 becomes 00 00 00 05.
void putField(std::string& image, std::size_t base, Field field, std::uint32_t value) {
    for (std::size_t i = 0; i < field.width; ++i) {
        const std::size_t shift = 8 * (field.bigEndian ? field.width - 1 - i : i);
        // Shifting a 32-bit value by 32 or more is undefined in C++, so bytes beyond the fourth
        // are written as zero.
        image[base + field.offset + i] = static_cast<char>(shift < 32 ? (value >> shift) & 0xFF : 0);
    }
}

std::uint32_t getField(std::string_view image, std::size_t base, Field field) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < field.width; ++i) {
        const std::size_t shift = 8 * (field.bigEndian ? field.width - 1 - i : i);
        if (shift >= 32) continue;
        // The cast through unsigned char keeps a byte such as 0xE8 from being sign-extended where
        // char is signed, which would set all the higher bits of the result.
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(image[base + field.offset + i])) << shift;
    }
    return value;
}

// Copies up to the shorter of the field and the span; with a short span the field's remaining
// bytes keep what they held.
void putBytes(std::string& image, std::size_t base, Field field, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < field.width && i < bytes.size(); ++i)
        image[base + field.offset + i] = static_cast<char>(bytes[i]);
}

void getBytes(std::string_view image, std::size_t base, Field field, std::span<std::uint8_t> bytes) {
    for (std::size_t i = 0; i < field.width && i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(image[base + field.offset + i]);
}

// An index past the end of the table gives code 2 instead of an out-of-range read.
std::uint8_t dataFieldCode(std::uint8_t dim) {
    return dim < mbus::kDataFieldCodes.size() ? mbus::kDataFieldCodes[dim] : 2;
}

// The mapping is its own inverse, so applying it twice restores the parity; values other than 1
// and 2 pass through.
std::uint8_t smallDeviceParity(std::uint8_t parity) {
    if (parity == 1) return 2;
    if (parity == 2) return 1;
    return parity;
}

// Peels off decimal digits from the right and puts each in the next four bits: 1234 gives 0x1234.
// Digits above the eighth are dropped, so 4294967295 gives 0x94967295.
std::uint32_t packedBcd(std::uint32_t address) {
    std::uint32_t bcd = 0;
    for (unsigned k = 0; k < 8; ++k) {
        bcd |= (address % 10) << (4 * k);
        address /= 10;
    }
    return bcd;
}

namespace {

// The fields marked fixed hold values that belong to the device firmware;
// this system writes them as they are.
constexpr ParameterField kFields[] = {
    {0, 4, 1, "fixed", kParameterImageFirstWord},
    {4, 4, 1, "fixed", 125000},
    {8, 4, 1, "fixed", 9600},
    {12, 4, 1, "fixed", 0},
    {16, 4, 1, "fixed", 0},
    {20, 4, 1, "fixed", 1},
    {24, 4, 1, "fixed", 0},
    {28, 4, 1, "fixed", 1000},
    {32, 4, 1, "fixed", 0},
    {36, 4, 1, "fixed", 0},
    {parameter_image::kIpAddress.offset, 1, 4, "ip_address", std::nullopt},
    {parameter_image::kSubnetMask.offset, 1, 4, "subnet_mask", std::nullopt},
    {parameter_image::kGateway.offset, 1, 4, "gateway", std::nullopt},
    {52, 2, 1, "fixed", 10000},
    {54, 2, 1, "fixed", 10001},
    {56, 2, 1, "fixed", 10001},
    {58, 1, 1, "fixed", 1},
    {59, 1, 1, "fixed", 0},
    {60, 4, 1, "fixed", 9600},
    {64, 4, 1, "fixed", 2},
    {68, 4, 1, "fixed", 0},
    {72, 1, 4, "fixed", 0},
    {76, 2, 1, "fixed", 0},
    {78, 1, 2, "fixed", 0},
    {80, 4, 1, "fixed", 0},
    {84, 1, 256, "fixed", 0},
    {340, 4, 1, "fixed", 0},
    {344, 1, 16, "fixed", 0},
    {360, 4, 3, "fixed", 0},
    {372, 1, 4, "fixed", 0},
    {376, 4, 30, "fixed", 0},
    {496, 4, 6, "fixed", 2400},
    {520, 1, 6, "fixed", 0},
    {526, 1, 6, "fixed", 1},
    {532, 1, 8, "fixed", 8},
    {parameter_image::kGroupTableOffset.offset, 4, 1, "group_table_offset", std::nullopt},
    {parameter_image::kTitleOffset.offset, 4, 1, "title_offset", std::nullopt},
    {parameter_image::kTitleLength.offset, 1, 1, "title_length", std::nullopt},
    {parameter_image::kMbusOpzione.offset, 1, 1, settings::pargen::kMbusOpzione.name, std::nullopt},
    {parameter_image::kRequestTime.offset, 1, 1, "request_hour", std::nullopt},
    {551, 1, 1, "request_minute", std::nullopt},
    {552, 1, 1, "request_day_of_month", std::nullopt},
    {553, 1, 1, "request_weekday", std::nullopt},
    {554, 1, 1, "request_month", std::nullopt},
    {parameter_image::kGroupCount.offset, 1, 1, "group_count", std::nullopt},
    {parameter_image::kEnLog.offset, 1, 1, settings::pargen::kEnLog.name, std::nullopt},
    {parameter_image::kLogEndMonth.offset, 1, 1, settings::pargen::kLogEndMonth.name, std::nullopt},
    {558, 1, 1, "fixed", 0},
    {559, 1, 4, "fixed", 1},
    {563, 1, 1, "fixed", 0},
    {564, 1, 168, "zero_fill", 0},
    {732, 1, 32, "fixed", 0},
    {764, 1, 256, "fixed", 0},
    {1020, 4, 256, "fixed", 0},
    {kChecksumOffset, 4, 1, "checksum", std::nullopt},
};

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const ParameterField> parameterFields() { return kFields; }

// Looping by unsigned char makes bytes from 0x80 up count as 128 to 255, not as negative numbers.
std::uint32_t byteSum(std::string_view bytes) {
    std::uint32_t sum = 0;
    for (unsigned char c : bytes) sum += c;
    return sum;
}

std::string serializeParameterBlock(const ParameterBlock& p) {
    namespace pi = parameter_image;
    std::string out(kParameterImageSize, '\0');
    // Item i of a field lies i widths after its offset: the six four-byte items at 496 go to 496,
    // 500 and so on to 516. Named fields have no fixed value and stay zero until set below.
    for (const ParameterField& f : kFields)
        if (f.fixedValue)
            for (std::size_t i = 0; i < f.count; ++i) putField(out, f.offset + i * f.width, {0, f.width}, *f.fixedValue);
    putBytes(out, 0, pi::kIpAddress, p.ip);
    putBytes(out, 0, pi::kSubnetMask, p.mask);
    putBytes(out, 0, pi::kGateway, p.gateway);
    putField(out, 0, pi::kGroupTableOffset, p.groupTableOffset);
    putField(out, 0, pi::kTitleOffset, p.titleOffset);
    putField(out, 0, pi::kTitleLength, p.titleLength);
    putField(out, 0, pi::kMbusOpzione, p.mbusOpzione);
    // One five-byte copy covers the table's five separate request entries, 550 to 554.
    putBytes(out, 0, pi::kRequestTime, p.requestTime);
    putField(out, 0, pi::kGroupCount, p.groupCount);
    putField(out, 0, pi::kEnLog, p.enLog);
    putField(out, 0, pi::kLogEndMonth, p.logEndMonth);
    // Must come last: the sum covers the 2044 bytes before the checksum, so a field changed
    // afterwards would leave it stale.
    putField(out, 0, pi::kChecksum, byteSum(std::string_view(out).substr(0, kChecksumOffset)));
    return out;
}

}  // namespace kelvaro::core::images
