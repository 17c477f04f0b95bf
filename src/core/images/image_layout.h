#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The byte layout of the two device images, shared by the builder and the
// decoder so that both read the same numbers. Every record is described by
// its named fields; the builder writes a record by filling its fields into
// a zeroed block of the record's size, the decoder reads the same fields.
namespace kelvaro::core::images {

// One field of a record: where it lies from the record's first byte and how
// many bytes it takes. Integers are little-endian unless bigEndian is set.
struct Field {
    std::size_t offset;
    std::size_t width;
    bool bigEndian = false;

    constexpr std::size_t end() const { return offset + width; }
};

// Writes the low width bytes of value into the field of the record that
// begins at base; the record must already be in image.
void putField(std::string& image, std::size_t base, Field field, std::uint32_t value);

// Reads the field of the record that begins at base; the caller has checked
// that the record lies inside image.
std::uint32_t getField(std::string_view image, std::size_t base, Field field);

// The same for a field of single bytes (octets of an address, request time):
// bytes.size() must equal the field's width.
void putBytes(std::string& image, std::size_t base, Field field, std::span<const std::uint8_t> bytes);
void getBytes(std::string_view image, std::size_t base, Field field, std::span<std::uint8_t> bytes);

// ---- bank.bin ---------------------------------------------------------------
//
// header | group records | node records | variable records | node texts |
// VIF texts | settings block (pargen.xml present) | title block
//
// Each block follows the one before without a gap; records point to their
// children by absolute offsets.

namespace header {
inline constexpr Field kGroupTableOffset{0, 4};  // always 12
inline constexpr Field kSettingsOffset{4, 4};    // where the texts end
inline constexpr Field kTitleOffset{8, 4};       // where the settings block ends
inline constexpr std::size_t kSize = 12;
}  // namespace header

// The group table follows the header.
inline constexpr std::uint32_t kGroupTableOffset = header::kSize;

namespace group_record {
inline constexpr Field kBaud{0, 1};        // index in the baud rate table
inline constexpr Field kParity{1, 1};      // the small device swaps 1 and 2
inline constexpr Field kNodeCount{2, 2};
inline constexpr Field kNodeOffset{4, 4};  // the group's first node record
inline constexpr std::size_t kSize = 8;
}  // namespace group_record

namespace node_record {
// Primary address: 00 00 00 ID. Secondary: eight packed BCD digits. Both
// are written most significant byte first.
inline constexpr Field kAddress{0, 4, true};
inline constexpr Field kVariableCount{4, 2};
inline constexpr Field kVariableOffset{6, 4};  // the node's first variable record
inline constexpr Field kSendSndNke{10, 1};
inline constexpr Field kResetApp{11, 1};
inline constexpr Field kTextLength{12, 1};
inline constexpr Field kTextOffset{13, 4};
inline constexpr Field kAddressKind{17, 1};  // Type_ID - 1: 0 primary, 1 secondary
inline constexpr Field kVarListType{18, 1};  // small device only
constexpr std::size_t size(bool smallDevice) { return smallDevice ? kVarListType.end() : kAddressKind.end(); }
}  // namespace node_record

namespace variable_record {
inline constexpr Field kType{0, 1};
inline constexpr Field kFunField{1, 1};
inline constexpr Field kDataFieldCode{2, 1};  // dataFieldCode(Dim)
inline constexpr Field kUnit{3, 1};
inline constexpr Field kStoNumber{4, 4};
inline constexpr Field kTariff{8, 4};
inline constexpr Field kVife{12, 1};
inline constexpr Field kLength{13, 1};  // 0 unless Dim is the variable length
inline constexpr Field kVifTextLength{14, 1};
inline constexpr Field kVifTextOffset{15, 4};
inline constexpr Field kPosition{19, 1};  // small device only
constexpr std::size_t size(bool smallDevice) { return smallDevice ? kPosition.end() : kVifTextOffset.end(); }
}  // namespace variable_record

// Hour, minute, day of month, weekday, month.
inline constexpr std::size_t kRequestTimeSize = 5;
using RequestTime = std::array<std::uint8_t, kRequestTimeSize>;

// The settings block: a head, the request time for MBUS_Opzione 0 to 6
// (none above), and a tail.
namespace settings_block {
inline constexpr Field kSerModem{0, 1};
inline constexpr Field kMbusOpzione{1, 1};
inline constexpr Field kRequestTime{2, kRequestTimeSize};
inline constexpr std::size_t kHeadSize = kMbusOpzione.end();
// Tail fields, from the tail's first byte.
inline constexpr Field kGroupCount{0, 1};
inline constexpr Field kEnLog{1, 1};
inline constexpr Field kLogEndMonth{2, 1};
inline constexpr Field kIdentify{3, 2};
inline constexpr Field kEof{5, 1};
inline constexpr std::size_t kTailSize = kEof.end();
constexpr std::size_t tailStart(bool withRequestTime) { return withRequestTime ? kRequestTime.end() : kHeadSize; }
constexpr std::size_t size(bool withRequestTime) { return tailStart(withRequestTime) + kTailSize; }
}  // namespace settings_block

// The title block: a length byte, then that many characters (the title and
// its closing ';'). It ends the image.
namespace title_block {
inline constexpr Field kLength{0, 1};
inline constexpr std::size_t kTextStart = kLength.end();
}  // namespace title_block

// The M-Bus data field code (DIF) written for a Dim index: 8, 16, 32, 64,
// 24, 48 bit integer, 32-bit real, variable length; 16-bit for any other.
std::uint8_t dataFieldCode(std::uint8_t dim);

// The small device numbers the parities the other way round: 1 odd, 2 even.
std::uint8_t smallDeviceParity(std::uint8_t parity);

// Eight packed BCD digits of the low eight decimal digits of the address,
// digit k in bits 4k..4k+3 (12345678 gives 0x12345678).
std::uint32_t packedBcd(std::uint32_t address);

// ---- bank1_K.bin ------------------------------------------------------------

// Length of bank1_K.bin for the small device, and where its checksum lies.
inline constexpr std::size_t kParameterImageSize = 2048;
inline constexpr std::size_t kChecksumOffset = 2044;

// The first word of every parameter image (a fixed field).
inline constexpr std::uint32_t kParameterImageFirstWord = 125000;

// Where the fields that a project sets lie in the parameter image.
namespace parameter_image {
inline constexpr Field kIpAddress{40, 4};  // one byte per octet, first octet first
inline constexpr Field kSubnetMask{44, 4};
inline constexpr Field kGateway{48, 4};
inline constexpr Field kGroupTableOffset{540, 4};
inline constexpr Field kTitleOffset{544, 4};
inline constexpr Field kTitleLength{548, 1};
inline constexpr Field kMbusOpzione{549, 1};
inline constexpr Field kRequestTime{550, kRequestTimeSize};
inline constexpr Field kGroupCount{555, 1};
inline constexpr Field kEnLog{556, 1};
inline constexpr Field kLogEndMonth{557, 1};
inline constexpr Field kChecksum{kChecksumOffset, 4};
}  // namespace parameter_image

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
