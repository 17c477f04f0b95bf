#pragma once

// The value information tables of EN 13757-3: what a VIF (primary table, or
// the first extension byte after 0xFD or 0xFB) means, how it scales the
// value, and where it sits in the device's Type of Data and VIFE lists.

#include <cstdint>
#include <string>

namespace kelvaro::core::mbus_wire {

enum class VifTable { Primary, ExtensionFD, ExtensionFB };

// How the data of a record with this VIF reads.
enum class ValueKind {
    Number,      // scaled by `scale`
    Date,        // time point: types G, F, I or J by data size
    PlainText,   // 0x7C: the unit is text that follows the VIF
    Manufacturer,
    Reserved,    // reserved codes and "any VIF" (0x7E)
};

struct VifMeaning {
    std::string quantity;  // "Energy", "Volume flow", ...
    std::string unit;      // SI unit of the scaled value ("Wh", "m^3/h", "s"); empty if none
    double scale = 1.0;    // raw value times scale gives the value in `unit`
    int decimalExponent = 0;  // scale as a power of ten, where it is one (else 0 with scale set)
    ValueKind kind = ValueKind::Number;
    int typeIndex = -1;    // index in the Type of Data list; -1 if none
    int vifeIndex = 0;     // index in the VIFE list for the extension tables; 0 otherwise
};

// `code` without its extension bit.
VifMeaning describeVif(VifTable table, std::uint8_t code);

// A combinable VIFE (EN 13757-3 orthogonal table) or record error code:
// its index in the VIFE list (70..125), 0 if it has none.
int combinableVifeIndex(std::uint8_t code);

// The text the list gives a combinable VIFE, for display; empty if none.
std::string combinableVifeText(std::uint8_t code);

// Multiplicative correction a combinable VIFE applies to the value (1 if none).
double combinableVifeFactor(std::uint8_t code);

}  // namespace kelvaro::core::mbus_wire
