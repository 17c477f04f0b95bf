#include "core/images/image_layout.h"

#include "core/mbus/value_tables.h"

namespace kelvaro::core::images {

std::uint8_t dataFieldCode(std::uint8_t dim) {
    return dim < mbus::kDataFieldCodes.size() ? mbus::kDataFieldCodes[dim] : 2;
}

std::uint8_t smallDeviceParity(std::uint8_t parity) {
    if (parity == 1) return 2;
    if (parity == 2) return 1;
    return parity;
}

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
    {0, 4, 1, "fixed", 125000},
    {4, 4, 1, "fixed", 125000},
    {8, 4, 1, "fixed", 9600},
    {12, 4, 1, "fixed", 0},
    {16, 4, 1, "fixed", 0},
    {20, 4, 1, "fixed", 1},
    {24, 4, 1, "fixed", 0},
    {28, 4, 1, "fixed", 1000},
    {32, 4, 1, "fixed", 0},
    {36, 4, 1, "fixed", 0},
    {40, 1, 4, "ip_address", std::nullopt},
    {44, 1, 4, "subnet_mask", std::nullopt},
    {48, 1, 4, "gateway", std::nullopt},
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
    {540, 4, 1, "group_table_offset", std::nullopt},
    {544, 4, 1, "title_offset", std::nullopt},
    {548, 1, 1, "title_length", std::nullopt},
    {549, 1, 1, "MBUS_Opzione", std::nullopt},
    {550, 1, 1, "request_hour", std::nullopt},
    {551, 1, 1, "request_minute", std::nullopt},
    {552, 1, 1, "request_day_of_month", std::nullopt},
    {553, 1, 1, "request_weekday", std::nullopt},
    {554, 1, 1, "request_month", std::nullopt},
    {555, 1, 1, "group_count", std::nullopt},
    {556, 1, 1, "En_Log", std::nullopt},
    {557, 1, 1, "Log_End_Month", std::nullopt},
    {558, 1, 1, "fixed", 0},
    {559, 1, 4, "fixed", 1},
    {563, 1, 1, "fixed", 0},
    {564, 1, 168, "zero_fill", 0},
    {732, 1, 32, "fixed", 0},
    {764, 1, 256, "fixed", 0},
    {1020, 4, 256, "fixed", 0},
    {kChecksumOffset, 4, 1, "checksum", std::nullopt},
};

void put(std::string& out, std::size_t at, std::size_t width, std::uint32_t v) {
    for (std::size_t i = 0; i < width; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::span<const ParameterField> parameterFields() { return kFields; }

std::uint32_t byteSum(std::string_view bytes) {
    std::uint32_t sum = 0;
    for (unsigned char c : bytes) sum += c;
    return sum;
}

std::string serializeParameterBlock(const ParameterBlock& p) {
    std::string out(kParameterImageSize, '\0');
    for (const ParameterField& f : kFields)
        if (f.fixedValue)
            for (std::size_t i = 0; i < f.count; ++i) put(out, f.offset + i * f.width, f.width, *f.fixedValue);
    for (std::size_t i = 0; i < 4; ++i) {
        out[40 + i] = static_cast<char>(p.ip[i]);
        out[44 + i] = static_cast<char>(p.mask[i]);
        out[48 + i] = static_cast<char>(p.gateway[i]);
    }
    put(out, 540, 4, p.groupTableOffset);
    put(out, 544, 4, p.titleOffset);
    out[548] = static_cast<char>(p.titleLength);
    out[549] = static_cast<char>(p.mbusOpzione);
    for (std::size_t i = 0; i < kRequestTimeSize; ++i) out[550 + i] = static_cast<char>(p.requestTime[i]);
    out[555] = static_cast<char>(p.groupCount);
    out[556] = static_cast<char>(p.enLog);
    out[557] = static_cast<char>(p.logEndMonth);
    put(out, kChecksumOffset, 4, byteSum(std::string_view(out).substr(0, kChecksumOffset)));
    return out;
}

}  // namespace kelvaro::core::images
