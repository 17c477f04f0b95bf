/*
 * Maps the small indices stored in the network model to the values and texts they stand for. An
 * entry's position is its meaning, so reordering or inserting entries changes what files already
 * saved say. Where two arrays describe the same field, they run in step and must be edited
 * together. tableText is the checked way from an index to a text; the numeric arrays have no such
 * helper, so their index must be checked before use, since the reader lets numbers outside a table
 * through.
 */
#pragma once

// The value tables of the M-Bus network. M_Bus.xml and bank.bin carry the
// index of an entry, never its text; the texts are what the editor shows in
// its drop-down lists and what `kelvaro dump` prints. Texts are UTF-8 and are
// kept exactly as the user has always seen them (odd spellings and trailing
// blanks included).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvaro::core::mbus {

// Baud rate (`Baudrate`): index 0..7.
inline constexpr std::array<std::uint32_t, 8> kBaudRates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
// Runs in step with kBaudRates: index 3 is 2400 there and "2400" here. The model's Baudrate is the
// index, not the rate. A file that holds Baudrate="2400" is therefore read as index 2400, which
// lies outside both arrays; tableText gives nothing for it, and a plain subscript would read past
// the end.
inline constexpr std::array<std::string_view, 8> kBaudRateTexts = {"300",  "600",  "1200",  "2400",
                                                                   "4800", "9600", "19200", "38400"};

// Parity (`Parity`): index 0..2.
inline constexpr std::array<std::string_view, 3> kParityTexts = {"NONE", "EVEN", "ODD"};

// Variable list type (`Var_List_Type`): index 0..1.
inline constexpr std::int32_t kVarListByType = 0;
// In such a list TVariabile::Position counts, from 1 to 100, with 0 meaning that none is set. The
// other kind is index 0, which is also the default in TNodo and the reader's fallback, so a node
// without a Var_List_Type attribute is read as a list by type.
inline constexpr std::int32_t kVarListByPosition = 1;
// The order must match the two constants above: kVarListByType picks "By Type" and
// kVarListByPosition picks "By Position". Swapping the texts alone would show each list under the
// other's name, while the stored numbers stayed the same.
inline constexpr std::array<std::string_view, 2> kVarListTypeTexts = {"By Type", "By Position"};

// Type of Data (`Type`): index 0..25.
inline constexpr std::int32_t kTypeVifInAscii = 21;  // the one type that gives VIF_ASCII a meaning
// kTypeVifInAscii has to stay the index of "VIF is in ASCII"; if that entry moves, the constant
// must move with it. The texts are UTF-8, so size() counts bytes and not characters: "Volume (m³)"
// has 11 characters but 12 bytes, which matters when columns are padded. The blank at the end of
// "Averaging Duration " belongs to the text, so a search by text must include it.
inline constexpr std::array<std::string_view, 26> kTypeOfDataTexts = {
    "Energy (Wh)",                 // 0
    "Energy (J)",                  // 1
    "Volume (m³)",                 // 2
    "Mass (Kg)",                   // 3
    "On Time",                     // 4
    "Operating Time",              // 5
    "Power (W)",                   // 6
    "Power (J/h)",                 // 7
    "Volume Flow (m³/h)",          // 8
    "Volume Flow Ext. (m³/min)",   // 9
    "Volume Flow Ext. (m³/s)",     // 10
    "Mass Flow (Kg/h)",            // 11
    "Flow Temperature (°C)",       // 12
    "Return Temperature (°C)",     // 13
    "Temperature Difference (K)",  // 14
    "External Temperature (°C)",   // 15
    "Pressure (bar)",              // 16
    "Averaging Duration ",         // 17
    "Actuality Duration",          // 18
    "Type of  Data in VIFE",       // 19
    "Time Point",                  // 20
    "VIF is in ASCII",             // 21
    "Unit for H.C.A.",             // 22
    "Fabrication No",              // 23
    "(Enhanced) Identification",   // 24
    "Bus Address",                 // 25
};

// Function Field (`Fun_Field`): index 0..3.
inline constexpr std::array<std::string_view, 4> kFunctionFieldTexts = {
    "Instantaneous Value", "Minimun Value", "Maximum Value", "During Error State Value"};

// Data size (`Dim`): index 0..7, with the M-Bus data field code (EN 13757-3)
// the image carries for each index.
inline constexpr std::int32_t kDimVariableLength = 7;  // the one size that gives Length a meaning
// The order is not by size: 24 and 48 come after 64, at indices 4 and 5. A size can therefore not
// be worked out from the index, nor two sizes compared by comparing indices. The last entry, index
// 7, is the one kDimVariableLength names, and only there does the model's Length carry a meaning.
inline constexpr std::array<std::string_view, 8> kDataSizeTexts = {"8",  "16", "32",      "64",
                                                                   "24", "48", "32 Real", "Varaible Length"};
// Runs in step with kDataSizeTexts. The first three codes are the index plus one, but the rule
// ends there: index 3 ("64") gives 7, index 4 ("24") gives 3, index 6 ("32 Real") gives 5 and
// index 7 gives 13. So look the code up, never compute it. The subscript of std::array is
// unchecked and Dim may hold any number a file carried, so make sure it lies in 0..7 first.
inline constexpr std::array<std::uint8_t, 8> kDataFieldCodes = {1, 2, 4, 7, 3, 6, 5, 13};

// Unit (`Unit`): the numbers 0..10, shown as their decimal text.
inline constexpr std::array<std::string_view, 11> kUnitTexts = {"0", "1", "2", "3", "4", "5",
                                                                "6", "7", "8", "9", "10"};

// VIFE (`VIFE`): index 0..125; 0 means no VIFE. Entries 1..125 describe the
// VIF extension codes in four runs: main table (1..50), alternate table
// (51..69), combinable codes (70..107), record errors (108..125).
inline constexpr std::int32_t kVifeNotSelected = 0;
// The runs add up to the declared size: 50 + 19 + 38 + 18 = 125, plus entry 0. The compiler
// rejects one text too many, but one too few passes and leaves an empty text at the end, with the
// entries after the gap moved down by one. An entry put in before "Energy MWh" would make a stored
// 51 show the new text. "None" at 108 is a record error entry and not the same as no VIFE, which
// is 0.
inline constexpr std::array<std::string_view, 126> kVifeTexts = {
    "Not Selected",  // 0
    // Main table of VIF extensions.
    "Credit of the nominal local legal currency units",   // 1
    "Debit of the nominal local legal currency units",    // 2
    "Access Number (transmission count)",                 // 3
    "Medium (as in fixed header)",                        // 4
    "Manufacturer (as in fixed header)",                  // 5
    "Parameter set identification",                       // 6
    "Model/Version",                                      // 7
    "Hardware Version #",                                 // 8
    "Firmware Version #",                                 // 9
    "Software Version #",                                 // 10
    "Customer Location",                                  // 11
    "Customer",                                           // 12
    "Access Code User",                                   // 13
    "Access Code Operator",                               // 14
    "Access Code System Operator",                        // 15
    "Access Code Developer",                              // 16
    "Password",                                           // 17
    "Error flags (binary)",                               // 18
    "Error mask",                                         // 19
    "Digital Output (binary)",                            // 20
    "Digital Input (binary)",                             // 21
    "Baudrate [Baud]",                                    // 22
    "response delay time [bittimes]",                     // 23
    "Retry",                                              // 24
    "First storage # for cyclic storage",                 // 25
    "Last storage # for cyclic storage",                  // 26
    "Size of storage block",                              // 27
    "Storage interval [sec(s)..day(s)]",                  // 28
    "Storage interval month(s)",                          // 29
    "Storage interval year(s)",                           // 30
    "Duration since last readout[sec(s)..day(s)]",        // 31
    "Start (date/time) of tariff",                        // 32
    "Duration of tariff (nn=01..11:min to day)",          // 33
    "Period of tariff [sec(s) to day(s)]",                // 34
    "Period of tariff months(s)",                         // 35
    "Period of tariff year(s)",                           // 36
    "dimensionless/ no VIF",                              // 37
    "Volts ",                                             // 38
    "Ampere",                                             // 39
    "Reset counter",                                      // 40
    "Comulation counter",                                 // 41
    "Control signal",                                     // 42
    "Day of week",                                        // 43
    "Week number",                                        // 44
    "Time point of day change",                           // 45
    "State of parameter activation",                      // 46
    "Special supplier information",                       // 47
    "Duration since last comulation [hour(s)..year(s)]",  // 48
    "Operation time battery [hour(s)..year(s)]",          // 49
    "Date and time of battery change",                    // 50
    // Alternate table of VIF extensions.
    "Energy MWh",                              // 51
    "Energy GJ",                               // 52
    "Volume ",                                 // 53
    "Mass",                                    // 54
    "Volume 0,1 feet^3",                       // 55
    "Volume 0,1 american gallon",              // 56
    "Volume 1 american gallon",                // 57
    "Volume flow 0,001 american gallon/min",   // 58
    "Volume flow 1 american gallon/min",       // 59
    "Volume flow 1 american gallon/h",         // 60
    "Power MW",                                // 61
    "Power GJ/h",                              // 62
    "Flow Temperature",                        // 63
    "Return Temperature",                      // 64
    "Temperature Difference",                  // 65
    "External Temperature",                    // 66
    "Cold/Warm Temperature Limit °F",          // 67
    "Cold/Worm Temperature Limit °C",          // 68
    "Cumul. count max power",                  // 69
    // Combinable VIFE codes.
    "per second",                                                       // 70
    "per minute",                                                       // 71
    "per hour",                                                         // 72
    "per day",                                                          // 73
    "per week",                                                         // 74
    "per month",                                                        // 75
    "per year",                                                         // 76
    "per revolution/measurement",                                       // 77
    "increment per input pulse on input channel",                       // 78
    "increment per output pulse on output channel",                     // 79
    "per liter",                                                        // 80
    "per m^3",                                                          // 81
    "per kg",                                                           // 82
    "per K (Kelvin)",                                                   // 83
    "per kWh",                                                          // 84
    "per GJ",                                                           // 85
    "per kW",                                                           // 86
    "per (K*l)(Kelvin*liter) ",                                         // 87
    "per V (Volt)",                                                     // 88
    "per A (Ampere)",                                                   // 89
    "multiplied by sek",                                                // 90
    "multiplied by sek/V",                                              // 91
    "multiplied by sek/A",                                              // 92
    "start date(/time) of",                                             // 93
    "VIF contains uncorrected unit instead of corrected unit",          // 94
    "Accumulation only if positive contributions",                      // 95
    "Accumulation of abs value only if negative contributions",         // 96
    "upper/lower limit value",                                          // 97
    "# of exceeds of lower/upper limit",                                // 98
    "Date(/time) of begin/end of first/last lower/upper limit exceed",  // 99
    "Duration of limit exceed",                                         // 100
    "Duration of first/last",                                           // 101
    "Date(/time) of first/last begin/end",                              // 102
    "Multiplicative currection factor",                                 // 103
    "Additive correction constant * unit of VIF (offset)",              // 104
    "Moltiplicative correction factor: 10^3",                           // 105
    "future value",                                                     // 106
    "next VIFE's and data of this block are manufacturer specific",     // 107
    // Record error codes.
    "None",                                 // 108
    "Too many DIFE's",                      // 109
    "Storage number not implemented",       // 110
    "Unit number not implemented",          // 111
    "Tariff number not implemented",        // 112
    "Function not implemented",             // 113
    "Data class not implemented",           // 114
    "Data size not implemented",            // 115
    "Too many VIFE's",                      // 116
    "Illegal VIF-Group",                    // 117
    "Illegal VIF-Exponent",                 // 118
    "VIF/DIF mismatch",                     // 119
    "Unimplemented action",                 // 120
    "No data available (undefined value)",  // 121
    "Data overflow",                        // 122
    "Data underflow",                       // 123
    "Data error",                           // 124
    "Premature end of record ",             // 125
};

// The text of entry `index` of a table, or nothing when the index lies
// outside it (files may hold any number; decoders show such values raw).
template <std::size_t N>
constexpr std::optional<std::string_view> tableText(const std::array<std::string_view, N>& table,
                                                    std::int64_t index) {
    // The index is 64 bits wide so that signed and unsigned 32-bit fields arrive unchanged, and N
    // is cast to the same signed type so that the comparison involves no hidden conversion to
    // unsigned. The upper bound is exclusive: for kParityTexts N is 3, so 2 gives "ODD" while 3
    // and -1 give nothing.
    if (index < 0 || index >= static_cast<std::int64_t>(N)) return std::nullopt;
    // The checks above make this cast exact and the subscript valid. The result is a view, not a
    // copy of the characters; for the tables in this header it points at string literals, which
    // last as long as the program, so callers may keep it. An index in range always yields a
    // value, so an empty optional means a number outside the table and never an entry with empty
    // text.
    return table[static_cast<std::size_t>(index)];
}

}  // namespace kelvaro::core::mbus
