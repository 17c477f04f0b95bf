#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/images/image_layout.h"
#include "core/util/error.h"

// Reading device images back into their fields, for `kelvaro dump`. The
// decoders check every offset and count against the bytes present: a
// truncated or inconsistent image is an error that names the offset where
// it goes wrong ("offset 16: ..."), never a read past the end.
namespace kelvaro::core::images {

struct DecodedVariable {
    std::size_t offset = 0;
    std::uint8_t type = 0;
    std::uint8_t funField = 0;
    std::uint8_t dataFieldCode = 0;
    std::uint8_t unit = 0;
    std::uint32_t stoNumber = 0;
    std::uint32_t tariff = 0;
    std::uint8_t vife = 0;
    std::uint8_t length = 0;
    std::uint8_t vifTextLength = 0;
    std::uint32_t vifTextOffset = 0;
    std::string vifText;  // Windows-1252, in reading order (the image holds it reversed)
    std::optional<std::uint8_t> position;  // small device only
};

struct DecodedNode {
    std::size_t offset = 0;
    std::array<std::uint8_t, 4> address = {0, 0, 0, 0};
    std::uint8_t addressKind = 0;  // 0 primary, 1 secondary (the record's kind minus one)
    // The secondary address read back from its packed BCD digits; none when
    // a digit is not 0..9.
    std::optional<std::uint32_t> secondaryAddress;
    std::uint16_t variableCount = 0;
    std::uint32_t variableOffset = 0;
    std::uint8_t sendSndNke = 0;
    std::uint8_t resetApp = 0;
    std::uint8_t textLength = 0;
    std::uint32_t textOffset = 0;
    std::string text;  // Windows-1252
    std::optional<std::uint8_t> varListType;  // small device only
    std::vector<DecodedVariable> variables;
};

struct DecodedGroup {
    std::size_t offset = 0;
    std::uint8_t baudCode = 0;
    std::uint8_t parityCode = 0;  // as stored; the small device has 1 odd, 2 even
    std::uint16_t nodeCount = 0;
    std::uint32_t nodeOffset = 0;
    std::vector<DecodedNode> nodes;
};

struct DecodedSettings {
    std::size_t offset = 0;
    std::size_t size = 0;  // 13, or 8 without request time
    std::uint8_t serModem = 0;
    std::uint8_t mbusOpzione = 0;
    std::optional<RequestTime> requestTime;
    std::uint8_t groupCount = 0;
    std::uint8_t enLog = 0;
    std::uint8_t logEndMonth = 0;
    std::uint16_t identify = 0;
    std::uint8_t eof = 0;
};

struct DecodedNetworkImage {
    bool smallDevice = false;
    std::size_t size = 0;
    std::uint32_t groupTableOffset = 0;
    std::uint32_t settingsOffset = 0;
    std::uint32_t titleOffset = 0;
    std::vector<DecodedGroup> groups;
    std::optional<DecodedSettings> settings;  // none when pargen.xml was missing
    std::uint8_t titleLength = 0;
    std::string title;  // Windows-1252, with its closing ';'
};

struct DecodedParameterField {
    ParameterField field;
    std::vector<std::uint32_t> values;  // one per item
    bool holdsFixedValue = true;         // always true for named fields
};

struct DecodedParameterImage {
    std::vector<DecodedParameterField> fields;  // in image order, the checksum last
    std::uint32_t storedChecksum = 0;
    std::uint32_t computedChecksum = 0;
    bool checksumHolds() const { return storedChecksum == computedChecksum; }
};

enum class ImageKind { Network, Parameter };

// Tells a bank.bin (first word 12) from a bank1_K.bin (first word 125000).
Result<ImageKind> detectImageKind(std::string_view bytes);

// A network image as a device region holds it: the image, then the rest of
// the region (the zeros that fill its last 128-byte block, then erased flash,
// 0xFF). The image ends with its title block, whose text ends with ";".
struct RegionImage {
    std::string_view image;   // up to and including the title's ";"
    std::size_t padding = 0;  // bytes after it, all 0x00 or 0xFF
};

// The image within a region, when the header names a title block inside the
// bytes whose last character is ";" and only padding follows it; nothing
// otherwise (the bytes are then decoded as they are, and a fault is reported
// where it lies).
std::optional<RegionImage> networkImageInRegion(std::string_view bytes);

// bank.bin in the large device's layout, or the small device's.
Result<DecodedNetworkImage> decodeNetworkImage(std::string_view bytes, bool smallDevice);

// bank1_K.bin: exactly 2048 bytes.
Result<DecodedParameterImage> decodeParameterImage(std::string_view bytes);

}  // namespace kelvaro::core::images
