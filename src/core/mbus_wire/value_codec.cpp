/*
 * Turns the raw data bytes of a meter record into a number or a text, with a unit. decodeValue
 * first resolves what the VIF means, then gathers a factor from the remaining VIFE bytes, reads
 * the bytes by data field code, and scales the number or writes a time point as text. fixedCounter
 * fills the same fields from a unit code and a counter instead. Multi-byte numbers are read with
 * the least significant byte first, and BCD data with a non-decimal digit ends up as hex text
 * rather than as a number.
 */
#include "core/mbus_wire/value_codec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kelvaro::core::mbus_wire {

namespace {

// Sign-extends a little-endian two's complement number of 1 to 7 bytes. FE FF reads as 65534; its
// sign bit 0x8000 is set, so 65536 is taken off and -2 remains.
std::int64_t readSigned(const Bytes& b) {
    const std::uint64_t u = readUnsigned(b.data(), b.size());
    // With no bytes the shift count below would wrap, and with 8 bytes the doubled sign bit would
    // not fit in 64 bits. At 8 bytes the cast alone gives the signed value.
    if (b.empty() || b.size() >= 8) return static_cast<std::int64_t>(u);
    const std::uint64_t sign = std::uint64_t{1} << (8 * b.size() - 1);
    return (u & sign) ? static_cast<std::int64_t>(u) - static_cast<std::int64_t>(sign << 1)
                      : static_cast<std::int64_t>(u);
}

// BCD value; a top nibble of F marks a negative number. Nothing when a
// digit is not decimal (meters send FF... for "no value").
std::optional<double> readBcd(const Bytes& b, bool negativeLvar) {
    double v = 0;
    bool negative = negativeLvar;
    // Runs from the last byte, the most significant, down to the first and takes two digits per
    // byte: 23 F1 gives 1, then 123, and the F makes it -123.
    for (std::size_t i = b.size(); i-- > 0;) {
        int hi = b[i] >> 4;
        const int lo = b[i] & 0x0F;
        // F is a sign only in the top nibble of the last byte, where it then counts as the digit
        // 0. A byte FF still fails below, because its low nibble is 15.
        if (i + 1 == b.size() && hi == 0xF) {
            negative = true;
            hi = 0;
        }
        if (hi > 9 || lo > 9) return std::nullopt;
        v = v * 100 + hi * 10 + lo;
    }
    return negative ? -v : v;
}

std::string twoDigits(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u", v % 100);
    return buf;
}

// The year is split over both bytes: its low three bits sit above the day, its high four above the
// month. Bytes 2F 3C give 1 + 24 = 25, so 2025, with day 15 and month 12. Values up to 80 count
// from 2000, so 81 means 1981.
unsigned yearOf(std::uint8_t dayByte, std::uint8_t monthByte) {
    const unsigned y = static_cast<unsigned>((dayByte & 0xE0) >> 5 | (monthByte & 0xF0) >> 1);
    return y <= 80 ? 2000 + y : 1900 + y;
}

std::string dateText(std::uint8_t dayByte, std::uint8_t monthByte) {
    return std::to_string(yearOf(dayByte, monthByte)) + "-" + twoDigits(monthByte & 0x0F) + "-" +
           twoDigits(dayByte & 0x1F);
}

// Types G (date), F (date and time to the minute), I (to the second), J (time).
std::optional<std::string> timePoint(const Bytes& b) {
    // The byte count alone picks the layout. Bytes run from the smallest unit up, so the date sits
    // in the last two bytes of the 4-byte form, and the masks drop the bits that do not belong to
    // the field.
    switch (b.size()) {
    case 2: return dateText(b[0], b[1]);
    case 4:
        return dateText(b[2], b[3]) + "T" + twoDigits(b[1] & 0x1F) + ":" + twoDigits(b[0] & 0x3F) + ":00";
    case 6:
        return dateText(b[3], b[4]) + "T" + twoDigits(b[2] & 0x1F) + ":" + twoDigits(b[1] & 0x3F) + ":" +
               twoDigits(b[0] & 0x3F);
    case 3: return twoDigits(b[2] & 0x1F) + ":" + twoDigits(b[1] & 0x3F) + ":" + twoDigits(b[0] & 0x3F);
    default: return std::nullopt;
    }
}

VifMeaning meaningOf(const Record& r, std::size_t& firstCombinable) {
    const std::uint8_t code = r.vif & 0x7F;
    firstCombinable = 0;
    // The first VIFE is then the real code, looked up in an extension table, so the combinable
    // ones start at index 1. Without that byte the code falls through to the primary table, which
    // reports 0x7D and 0x7B as reserved.
    if ((code == 0x7D || code == 0x7B) && !r.vife.empty()) {
        firstCombinable = 1;
        return describeVif(code == 0x7D ? VifTable::ExtensionFD : VifTable::ExtensionFB, r.vife[0]);
    }
    return describeVif(VifTable::Primary, code);
}

// The raw number of the data, or a text where it is not a number.
void rawValue(const Record& r, std::optional<double>& number, std::optional<std::string>& text) {
    const std::uint8_t f = r.dataField;
    if (f == 0 || f == 8) return;
    // Code 5 is a 32-bit real. Copying the bits with memcpy avoids the undefined behaviour of
    // reading an integer through a float pointer.
    if (f == 5 && r.data.size() == 4) {
        float x;
        const std::uint32_t u = static_cast<std::uint32_t>(readUnsigned(r.data.data(), 4));
        std::memcpy(&x, &u, sizeof x);
        number = static_cast<double>(x);
        return;
    }
    // Code 13 leaves the coding to the variable-length byte: 0xC0 to 0xDF is BCD, and from 0xD0 on
    // it is negative without needing an F nibble.
    const bool bcd = (f >= 9 && f <= 12) || f == 14 || (f == 13 && r.lvar >= 0xC0 && r.lvar <= 0xDF);
    if (bcd) {
        number = readBcd(r.data, f == 13 && r.lvar >= 0xD0);
        if (!number) text = toHex(r.data);
        return;
    }
    if (f == 13 && r.lvar < 0xC0) {
        // Text, sent last character first; bytes that are no text (some
        // meters send binary this way) are shown as hex in the same order.
        const Bytes reversed(r.data.rbegin(), r.data.rend());
        const bool printable = std::all_of(r.data.begin(), r.data.end(), [](std::uint8_t c) { return c >= 0x20; });
        text = printable ? std::string(reversed.begin(), reversed.end()) : toHex(reversed);
        return;
    }
    if (f == 15) {
        text = toHex(r.data);
        return;
    }
    if (r.data.size() > 8) {  // a binary number too long for 64 bits: its bytes, most significant first
        text = toHex(Bytes(r.data.rbegin(), r.data.rend()));
        return;
    }
    // A double holds integers exactly up to 2^53; larger 64-bit counters are rounded here.
    number = static_cast<double>(readSigned(r.data));
}

// Divides by a positive power of ten where it can, because 1000 is exact in a double and 0.001 is
// not: 12345 with exponent -3 becomes the double nearest to 12.345. Scales that are not the stated
// power of ten, such as 3600 for hours, are multiplied.
double scaled(double raw, const VifMeaning& m) {
    if (m.decimalExponent < 0 && m.scale == std::pow(10.0, m.decimalExponent))
        return raw / std::pow(10.0, -m.decimalExponent);
    return raw * m.scale;
}

}  // namespace

std::uint64_t readUnsigned(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t v = 0;
    for (std::size_t i = count; i-- > 0;) v = v << 8 | bytes[i];
    return v;
}

std::string bcdDigits(const std::uint8_t* bytes, std::size_t count) {
    std::string s;
    for (std::size_t i = count; i-- > 0;) s += hexByte(bytes[i]);
    return s;
}

std::size_t dataFieldSize(std::uint8_t dataField) {
    static constexpr std::array<std::size_t, 16> kSizes = {0, 1, 2, 3, 4, 4, 6, 8, 0, 1, 2, 3, 4, 0, 6, 0};
    return kSizes[dataField & 0x0F];
}

std::optional<std::size_t> lvarSize(std::uint8_t lvar) {
    if (lvar <= 0xBF) return lvar;                         // text
    if (lvar <= 0xC9) return lvar - 0xC0u;                 // positive BCD
    if (lvar >= 0xD0 && lvar <= 0xD9) return lvar - 0xD0u; // negative BCD
    if (lvar >= 0xE0 && lvar <= 0xEF) return lvar - 0xE0u; // binary number
    // These codes count in steps of four bytes: 0xF0 gives 16 and 0xF4 gives 32.
    if (lvar >= 0xF0 && lvar <= 0xF4) return 4u * (lvar - 0xECu);
    if (lvar == 0xF5) return 48u;
    if (lvar == 0xF6) return 64u;
    return std::nullopt;
}

void decodeValue(Record& r) {
    std::size_t firstCombinable = 0;
    r.meaning = meaningOf(r, firstCombinable);
    double factor = 1.0;
    for (std::size_t i = firstCombinable; i < r.vife.size(); ++i) {
        // Stop at this code, since the bytes after it have no meaning in the tables used here.
        // Factors met before it stay in effect.
        if ((r.vife[i] & 0x7F) == 0x7F) {
            r.manufacturerVife = true;
            break;
        }
        factor *= combinableVifeFactor(r.vife[i]);
    }
    r.unit = r.meaning.kind == ValueKind::PlainText ? r.vifText : r.meaning.unit;
    std::optional<double> number;
    rawValue(r, number, r.text);
    // A time point becomes text and gets no numeric value. If the byte count fits no date type,
    // the raw number read above is used instead.
    if (r.meaning.kind == ValueKind::Date && !r.text) {
        r.text = timePoint(r.data);
        if (r.text) return;
    }
    if (!number) return;
    switch (r.meaning.kind) {
    case ValueKind::Number:
    case ValueKind::Date: r.value = scaled(*number, r.meaning) * factor; break;
    // The scale of a plain text unit is unknown, so just the VIFE factor applies.
    case ValueKind::PlainText: r.value = *number * factor; break;
    case ValueKind::Manufacturer:
    case ValueKind::Reserved: r.value = *number; break;
    }
}

void fixedCounter(Record& r, std::uint8_t unitCode, bool binary) {
    // The unit table of the fixed data structure; the counter is given as
    // sent, in the unit the meter names.
    static constexpr std::array<const char*, 64> kUnits = {
        "h,m,s", "D,M,Y", "Wh", "10 Wh", "100 Wh", "kWh", "10 kWh", "100 kWh", "MWh", "10 MWh", "100 MWh",
        "kJ", "10 kJ", "100 kJ", "MJ", "10 MJ", "100 MJ", "GJ", "10 GJ", "100 GJ", "W", "10 W", "100 W",
        "kW", "10 kW", "100 kW", "MW", "10 MW", "100 MW", "kJ/h", "10 kJ/h", "100 kJ/h", "MJ/h", "10 MJ/h",
        "100 MJ/h", "GJ/h", "10 GJ/h", "100 GJ/h", "ml", "10 ml", "100 ml", "l", "10 l", "100 l", "m^3",
        "10 m^3", "100 m^3", "ml/h", "10 ml/h", "100 ml/h", "l/h", "10 l/h", "100 l/h", "m^3/h", "10 m^3/h",
        "100 m^3/h", "°C*10^-3", "units for HCA", "reserved", "reserved", "reserved", "reserved",
        "same but historic", "without units"};
    r.meaning.quantity = "Counter";
    r.meaning.kind = ValueKind::Number;
    // The mask keeps the index within the 64 entries, whatever the upper two bits hold.
    r.unit = kUnits[unitCode & 0x3F];
    r.meaning.unit = r.unit;
    if (binary) {
        r.value = static_cast<double>(readUnsigned(r.data.data(), r.data.size()));
    } else {
        r.value = readBcd(r.data, false);
        if (!r.value) r.text = toHex(r.data);
    }
}

std::string manufacturerLetters(std::uint16_t code) {
    // Three letters of five bits each, 1 = 'A'.
    std::string s(3, '@');
    // Takes bits 14 to 10, then 9 to 5, then 4 to 0: 0x0443 splits into 1, 2, 3 and gives "ABC".
    // Bit 15 is ignored.
    for (int i = 0; i < 3; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>('@' + ((code >> (10 - 5 * i)) & 0x1F));
    return s;
}

std::string mediumText(std::uint8_t medium) {
    static constexpr std::array<const char*, 0x1C> kMedia = {
        "Other", "Oil", "Electricity", "Gas", "Heat (outlet)", "Steam", "Warm water", "Water",
        "Heat cost allocator", "Compressed air", "Cooling load (outlet)", "Cooling load (inlet)",
        "Heat (inlet)", "Heat / cooling load", "Bus / system component", "Unknown", "Reserved",
        "Reserved", "Reserved", "Reserved", "Reserved", "Hot water", "Cold water",
        "Dual register (hot/cold) water", "Pressure", "A/D converter", "Smoke detector",
        "Room sensor"};
    if (medium < kMedia.size()) return kMedia[medium];
    return "Reserved";
}

std::string functionName(FunctionField function) {
    switch (function) {
    case FunctionField::Instantaneous: return "instantaneous";
    case FunctionField::Maximum: return "maximum";
    case FunctionField::Minimum: return "minimum";
    case FunctionField::Error: return "error";
    }
    return {};
}

}  // namespace kelvaro::core::mbus_wire
