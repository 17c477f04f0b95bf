#pragma once

// A meter's answer (RSP_UD) decoded to its application layer
// (EN 13757-3): the fixed data header and every data record with its value
// scaled to an SI unit, or read as text or a date.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/mbus_wire/link_frame.h"
#include "core/mbus_wire/vif_table.h"
#include "core/util/error.h"

namespace kelvaro::core::mbus_wire {

enum class FunctionField { Instantaneous, Maximum, Minimum, Error };

struct Record {
    std::size_t offset = 0;  // of the DIF, counted from the start of the frame
    std::uint8_t dif = 0;
    Bytes dife;
    std::uint8_t vif = 0;
    Bytes vife;              // after 0xFD/0xFB the first one is the extension table's code
    std::string vifText;     // plain-text VIF, in reading order

    FunctionField function = FunctionField::Instantaneous;
    std::uint64_t storage = 0;
    std::uint32_t tariff = 0;
    std::uint32_t subunit = 0;
    std::uint8_t dataField = 0;  // low nibble of the DIF
    std::uint8_t lvar = 0;       // the length byte of variable-length data
    Bytes data;                  // the value's bytes as sent (after the length byte)

    VifMeaning meaning;
    std::string unit;                 // of `value`; the plain text for a plain-text VIF
    std::optional<double> value;      // scaled to `unit`
    std::optional<std::string> text;  // text, date or raw bytes where there is no number
    bool manufacturerVife = false;    // a VIFE 0xFF made the rest manufacturer-specific
};

// The fixed data header (CI 0x72, the short header of CI 0x7A has only the
// last three fields) or the fixed data structure (CI 0x73).
struct AnswerHeader {
    bool present = false;
    std::uint32_t idBcd = 0;     // identification as sent (BCD)
    std::string id;              // the eight digits
    std::uint16_t manufacturerCode = 0;
    std::string manufacturer;    // three letters
    std::uint8_t version = 0;
    std::uint8_t medium = 0;
    std::uint8_t accessNumber = 0;
    std::uint8_t status = 0;
    std::uint16_t signature = 0;
};

struct Answer {
    std::uint8_t control = 0;
    std::uint8_t address = 0;
    std::uint8_t ci = 0;
    AnswerHeader header;
    std::vector<Record> records;
    Bytes manufacturerData;   // after DIF 0x0F or 0x1F
    bool moreRecordsFollow = false;
    std::optional<std::uint8_t> applicationError;  // CI 0x70
    // Set when the answer could not be decoded to its end: the records
    // before the damage are kept.
    std::optional<Error> error;
    std::size_t errorOffset = 0;

    bool complete() const { return !error.has_value(); }
    // The secondary address of the meter (valid when the header is present).
    SecondaryMask secondaryAddress() const {
        return SecondaryMask::of(header.idBcd, header.manufacturerCode, header.version, header.medium);
    }
};

// Decodes a whole RSP_UD long frame, as it came off the line. A frame with
// a bad checksum, a bad stop byte or cut short is still decoded as far as
// its bytes go, with the error set.
Answer decodeAnswer(const Bytes& frame);

// Decodes the user data of a long frame (the bytes after CI). `baseOffset`
// is the offset of the first user data byte in the frame, for messages.
Answer decodeUserData(std::uint8_t ci, const Bytes& userData, std::size_t baseOffset);

std::string manufacturerLetters(std::uint16_t code);
std::string mediumText(std::uint8_t medium);
std::string functionName(FunctionField function);  // "instantaneous", "maximum", ...
std::string applicationErrorText(std::uint8_t code);

}  // namespace kelvaro::core::mbus_wire
