/*
 * Maps a VIF or VIFE code to its quantity, unit, scale and list indexes. describeVif strips the
 * extension bit and hands the code to one function per table, where the upper bits select the
 * quantity and the low bits the power of ten or the time unit. The small builders at the top keep
 * scale, exponent and kind consistent. Combinable VIFEs take a separate path that yields a list
 * index, a display text and a factor. Codes without an entry come back as Reserved, or as index 0
 * on the combinable path.
 */
#include "core/mbus_wire/vif_table.h"

#include <cmath>

#include "core/mbus/value_tables.h"

namespace kelvaro::core::mbus_wire {

namespace {

// Sets the scale from the exponent, so the two agree on return. Callers that replace the scale
// afterwards pass exponent 0, which tells the decoder to multiply by the scale instead of dividing
// by a power of ten.
VifMeaning number(std::string quantity, std::string unit, int exponent, int typeIndex, int vifeIndex = 0) {
    VifMeaning m;
    m.quantity = std::move(quantity);
    m.unit = std::move(unit);
    m.decimalExponent = exponent;
    m.scale = std::pow(10.0, exponent);
    m.typeIndex = typeIndex;
    m.vifeIndex = vifeIndex;
    return m;
}

// Durations: nn selects seconds, minutes, hours or days; the value is given in seconds.
VifMeaning duration(std::string quantity, unsigned nn, int typeIndex, int vifeIndex = 0) {
    static constexpr double kSeconds[] = {1, 60, 3600, 86400};
    VifMeaning m = number(std::move(quantity), "s", 0, typeIndex, vifeIndex);
    // Replaces the scale of 1 with the seconds in the chosen unit: nn = 2 with a raw value of 5
    // gives 18000 s.
    m.scale = kSeconds[nn & 3];
    return m;
}

// Durations in hours, days, months or years (pp): months and years stay in their unit.
VifMeaning longDuration(std::string quantity, unsigned pp, int vifeIndex) {
    // Hours and days have a fixed number of seconds and are converted. Months and years vary in
    // length, so their count is passed on with the unit name.
    if (pp < 2) {
        VifMeaning m = number(std::move(quantity), "s", 0, 19, vifeIndex);
        m.scale = pp == 0 ? 3600 : 86400;
        return m;
    }
    return number(std::move(quantity), pp == 2 ? "months" : "years", 0, 19, vifeIndex);
}

// For meanings that carry no power of ten: the scale stays 1 and the unit empty, and the kind
// tells the decoder how to treat the data.
VifMeaning special(std::string quantity, ValueKind kind, int typeIndex, int vifeIndex = 0) {
    VifMeaning m;
    m.quantity = std::move(quantity);
    m.kind = kind;
    m.typeIndex = typeIndex;
    m.vifeIndex = vifeIndex;
    return m;
}

VifMeaning primaryLow(std::uint8_t c) {
    // The low three bits shift the exponent and the bits above them choose the quantity. 0x13 is
    // group 2 with n = 3, so the exponent is 3 - 6 = -3 and the raw value counts thousandths of a
    // cubic metre.
    const int n = c & 7;
    switch (c >> 3) {
    case 0: return number("Energy", "Wh", n - 3, 0);
    case 1: return number("Energy", "J", n, 1);
    case 2: return number("Volume", "m^3", n - 6, 2);
    case 3: return number("Mass", "kg", n - 3, 3);
    // This group holds two durations of four codes each: bit 2 separates operating time from on
    // time, and the low two bits pick the time unit.
    case 4: return (c & 4) ? duration("Operating time", c & 3, 5) : duration("On time", c & 3, 4);
    case 5: return number("Power", "W", n - 3, 6);
    case 6: return number("Power", "J/h", n, 7);
    case 7: return number("Volume flow", "m^3/h", n - 6, 8);
    case 8: return number("Volume flow", "m^3/min", n - 7, 9);
    case 9: return number("Volume flow", "m^3/s", n - 9, 10);
    case 10: return number("Mass flow", "kg/h", n - 3, 11);
    default: return special("Reserved", ValueKind::Reserved, -1);
    }
}

VifMeaning primaryHigh(std::uint8_t c) {
    const int nn = c & 3;
    // Quantities that span four codes come first, with the low two bits masked off. 0x5A falls
    // under 0x58 with nn = 2, so the exponent is -1 and the value counts tenths of a degree. Codes
    // that stand for themselves are left to the second switch.
    switch (c & 0x7C) {
    case 0x58: return number("Flow temperature", "°C", nn - 3, 12);
    case 0x5C: return number("Return temperature", "°C", nn - 3, 13);
    case 0x60: return number("Temperature difference", "K", nn - 3, 14);
    case 0x64: return number("External temperature", "°C", nn - 3, 15);
    case 0x68: return number("Pressure", "bar", nn - 3, 16);
    case 0x70: return duration("Averaging duration", nn, 17);
    case 0x74: return duration("Actuality duration", nn, 18);
    default: break;
    }
    switch (c) {
    case 0x6C: return special("Time point (date)", ValueKind::Date, 20);
    case 0x6D: return special("Time point (date and time)", ValueKind::Date, 20);
    case 0x6E: return number("Units for H.C.A.", "", 0, 22);
    case 0x78: return number("Fabrication number", "", 0, 23);
    case 0x79: return number("(Enhanced) identification", "", 0, 24);
    case 0x7A: return number("Bus address", "", 0, 25);
    case 0x7C: return special("Plain text unit", ValueKind::PlainText, mbus::kTypeVifInAscii);
    case 0x7F: return special("Manufacturer specific", ValueKind::Manufacturer, -1);
    default: return special("Reserved", ValueKind::Reserved, -1);
    }
}

// Codes of the main extension table (after 0xFD) that stand alone, with their VIFE index.
struct PlainCode {
    std::uint8_t code;
    const char* quantity;
    int vifeIndex;
};
// Entries here are raw numbers without unit or scale. The table is searched before the ranges in
// extensionFd, so a code added here takes precedence over a range that also covers it.
constexpr PlainCode kFdPlain[] = {
    {0x08, "Access number", 3},        {0x09, "Medium", 4},
    {0x0A, "Manufacturer", 5},         {0x0B, "Parameter set identification", 6},
    {0x0C, "Model/Version", 7},        {0x0D, "Hardware version", 8},
    {0x0E, "Firmware version", 9},     {0x0F, "Software version", 10},
    {0x10, "Customer location", 11},   {0x11, "Customer", 12},
    {0x12, "Access code user", 13},    {0x13, "Access code operator", 14},
    {0x14, "Access code system operator", 15}, {0x15, "Access code developer", 16},
    {0x16, "Password", 17},            {0x17, "Error flags", 18},
    {0x18, "Error mask", 19},          {0x1A, "Digital output", 20},
    {0x1B, "Digital input", 21},       {0x1C, "Baud rate", 22},
    {0x1D, "Response delay time", 23}, {0x1E, "Retry", 24},
    {0x20, "First storage number for cyclic storage", 25},
    {0x21, "Last storage number for cyclic storage", 26},
    {0x22, "Size of storage block", 27},
    {0x28, "Storage interval (months)", 29}, {0x29, "Storage interval (years)", 30},
    {0x38, "Period of tariff (months)", 35}, {0x39, "Period of tariff (years)", 36},
    {0x3A, "Dimensionless", 37},       {0x60, "Reset counter", 40},
    {0x61, "Cumulation counter", 41},  {0x62, "Control signal", 42},
    {0x63, "Day of week", 43},         {0x64, "Week number", 44},
    {0x65, "Time point of day change", 45}, {0x66, "State of parameter activation", 46},
    {0x67, "Special supplier information", 47},
};

VifMeaning extensionFd(std::uint8_t c) {
    for (const auto& p : kFdPlain)
        if (p.code == c) return number(p.quantity, "", 0, 19, p.vifeIndex);
    // Type index 19 is shared by the entries of both extension tables that have a meaning; the
    // VIFE index tells them apart, so both have to be right for the device to poll the intended
    // quantity.
    const unsigned nn = c & 3;
    if (c <= 0x03) return number("Credit", "currency units", static_cast<int>(nn) - 3, 19, 1);
    // Relies on the line above having taken 0 to 3, so what arrives here is 4 to 7.
    if (c <= 0x07) return number("Debit", "currency units", static_cast<int>(nn) - 3, 19, 2);
    if ((c & 0x7C) == 0x24) return duration("Storage interval", nn, 19, 28);
    if ((c & 0x7C) == 0x2C) return duration("Duration since last readout", nn, 19, 31);
    if (c == 0x30) return special("Start of tariff", ValueKind::Date, 19, 32);
    // 0x30 is the start of the tariff, so this range begins at nn = 1, which means minutes;
    // seconds do not occur.
    if (c >= 0x31 && c <= 0x33) return duration("Duration of tariff", nn, 19, 33);
    if ((c & 0x7C) == 0x34) return duration("Period of tariff", nn, 19, 34);
    // Sixteen codes span the exponents -9 to 6: 0x49 is whole volts and 0x46 millivolts. The
    // current below works alike, from -12 to 3.
    if ((c & 0x70) == 0x40) return number("Voltage", "V", (c & 0x0F) - 9, 19, 38);
    if ((c & 0x70) == 0x50) return number("Current", "A", (c & 0x0F) - 12, 19, 39);
    if ((c & 0x7C) == 0x68) return longDuration("Duration since last cumulation", nn, 48);
    if ((c & 0x7C) == 0x6C) return longDuration("Operating time battery", nn, 49);
    if (c == 0x70) return special("Date and time of battery change", ValueKind::Date, 19, 50);
    return special("Reserved", ValueKind::Reserved, -1);
}

VifMeaning extensionFb(std::uint8_t c) {
    const int n = c & 1;
    const int nn = c & 3;
    // The mask width sets how many codes share an entry: 0x7E leaves one bit for the exponent,
    // 0x7C two and 0x78 three. For 0x01 the exponent is 1 + 5 = 6, so the raw value counts
    // megawatt hours.
    if ((c & 0x7E) == 0x00) return number("Energy", "Wh", n + 5, 19, 51);
    if ((c & 0x7E) == 0x08) return number("Energy", "J", n + 8, 19, 52);
    if ((c & 0x7E) == 0x10) return number("Volume", "m^3", n + 2, 19, 53);
    if ((c & 0x7E) == 0x18) return number("Mass", "kg", n + 5, 19, 54);
    if (c == 0x21) return number("Volume", "feet^3", -1, 19, 55);
    if (c == 0x22) return number("Volume", "american gallon", -1, 19, 56);
    if (c == 0x23) return number("Volume", "american gallon", 0, 19, 57);
    if (c == 0x24) return number("Volume flow", "american gallon/min", -3, 19, 58);
    if (c == 0x25) return number("Volume flow", "american gallon/min", 0, 19, 59);
    if (c == 0x26) return number("Volume flow", "american gallon/h", 0, 19, 60);
    if ((c & 0x7E) == 0x28) return number("Power", "W", n + 5, 19, 61);
    if ((c & 0x7E) == 0x30) return number("Power", "J/h", n + 8, 19, 62);
    if ((c & 0x7C) == 0x58) return number("Flow temperature", "°F", nn - 3, 19, 63);
    if ((c & 0x7C) == 0x5C) return number("Return temperature", "°F", nn - 3, 19, 64);
    if ((c & 0x7C) == 0x60) return number("Temperature difference", "°F", nn - 3, 19, 65);
    if ((c & 0x7C) == 0x64) return number("External temperature", "°F", nn - 3, 19, 66);
    if ((c & 0x7C) == 0x70) return number("Cold/warm temperature limit", "°F", nn - 3, 19, 67);
    if ((c & 0x7C) == 0x74) return number("Cold/warm temperature limit", "°C", nn - 3, 19, 68);
    if ((c & 0x78) == 0x78) return number("Cumulation count max power", "W", (c & 7) - 3, 19, 69);
    return special("Reserved", ValueKind::Reserved, -1);
}

}  // namespace

VifMeaning describeVif(VifTable table, std::uint8_t code) {
    // Callers may pass the byte as received, with the top bit still set; the tables below know
    // just the lower seven bits.
    const auto c = static_cast<std::uint8_t>(code & 0x7F);
    switch (table) {
    case VifTable::ExtensionFD: return extensionFd(c);
    case VifTable::ExtensionFB: return extensionFb(c);
    case VifTable::Primary: break;
    }
    return c < 0x58 ? primaryLow(c) : primaryHigh(c);
}

int combinableVifeIndex(std::uint8_t code) {
    const auto c = static_cast<std::uint8_t>(code & 0x7F);
    // Record error codes.
    static constexpr std::pair<std::uint8_t, int> kErrors[] = {
        {0x00, 108}, {0x01, 109}, {0x02, 110}, {0x03, 111}, {0x04, 112}, {0x05, 113}, {0x06, 114},
        {0x07, 115}, {0x0B, 116}, {0x0C, 117}, {0x0D, 118}, {0x0E, 119}, {0x0F, 120}, {0x15, 121},
        {0x16, 122}, {0x17, 123}, {0x18, 124}, {0x1C, 125}};
    // Error codes are scattered and looked up one by one. They lie below 0x20, so they cannot
    // collide with the ranges that follow.
    for (const auto& [errorCode, index] : kErrors)
        if (errorCode == c) return index;
    if (c >= 0x20 && c <= 0x27) return 70 + (c - 0x20);
    if (c == 0x28 || c == 0x29) return 78;
    if (c == 0x2A || c == 0x2B) return 79;
    if (c >= 0x2C && c <= 0x3C) return 80 + (c - 0x2C);
    // Bit 3 is left out of the mask, so 0x40 and 0x48 share an index. The next masks work the same
    // way: 0x72 ignores bits 0, 2 and 3, which lets 0x42, 0x47 and 0x4F all give 99.
    if ((c & 0x77) == 0x40) return 97;
    if ((c & 0x77) == 0x41) return 98;
    if ((c & 0x72) == 0x42) return 99;
    if ((c & 0x70) == 0x50) return 100;
    if ((c & 0x78) == 0x60) return 101;
    if ((c & 0x7A) == 0x6A) return 102;
    if ((c & 0x78) == 0x70) return 103;
    if ((c & 0x7C) == 0x78) return 104;
    if (c == 0x7D) return 105;
    if (c == 0x7E) return 106;
    if (c == 0x7F) return 107;
    return 0;
}

std::string combinableVifeText(std::uint8_t code) {
    const int index = combinableVifeIndex(code);
    // Index 0 means "not in the list", so it must not reach the text table.
    if (index == 0) return {};
    return std::string(mbus::kVifeTexts[static_cast<std::size_t>(index)]);
}

double combinableVifeFactor(std::uint8_t code) {
    const auto c = static_cast<std::uint8_t>(code & 0x7F);
    // Eight codes for the powers -6 to 1: 0x73 gives 10^-3 and 0x76 gives 1. Callers multiply the
    // factors of several VIFEs together, which is why codes that do not scale return 1.
    if ((c & 0x78) == 0x70) return std::pow(10.0, (c & 7) - 6);
    if (c == 0x7D) return 1000.0;
    return 1.0;
}

}  // namespace kelvaro::core::mbus_wire
