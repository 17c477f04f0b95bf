#pragma once

// Texts the user sees about the M-Bus network: the editor's refusals (kept
// exactly, trailing blanks included), the reader's errors and the problems
// that the network check reports.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvaro::core::mbus::messages {

// The editor's refusals, shown in an error box with one "OK" button.
inline constexpr std::string_view kLineSettingInUse = "Error!! Baudrate and Parity already used ";
inline constexpr std::string_view kPrimaryAddressRange = "Error!! ID Node M-Bus must be between 1 and 250 ";
inline constexpr std::string_view kPrimaryAddressInUse = "Error!! ID Node is already used ";
inline constexpr std::string_view kSecondaryAddressRange =
    "Error!! Secondary ID Node M-Bus must be between 0 and 99999999 ";
inline constexpr std::string_view kSecondaryAddressInUse = "Error!! Secondary ID Node is already used ";
inline constexpr std::string_view kStorageNumberRange =
    "Error!! Storage Number must be between 0x00000000 and 0xFFFFFFFF ";
inline constexpr std::string_view kTariffRange = "Error!! Tariff must be between 0x00000 and 0xFFFFF ";
inline constexpr std::string_view kLengthRange = "Error!! Length (Variable Len) must be between 0 and 191 ";
inline constexpr std::string_view kPositionRange = "Error!! Variable position must be between 1 and 100";

// Reader errors. `source` is the file name or path the error starts with,
// `where` names the element ("group 1, node 2, variable 3").
inline std::string notWellFormed(std::string_view source, std::string_view parserError, std::size_t line,
                                 std::size_t column) {
    return std::string(source) + ": not well-formed XML: " + std::string(parserError) + " at line " +
           std::to_string(line) + ", column " + std::to_string(column);
}

inline std::string attributeMissing(std::string_view source, std::string_view where, std::string_view attribute) {
    return std::string(source) + ": " + std::string(where) + ": the required attribute \"" + std::string(attribute) +
           "\" is missing";
}

inline std::string attributeNotANumber(std::string_view source, std::string_view where, std::string_view attribute,
                                       std::string_view text) {
    return std::string(source) + ": " + std::string(where) + ": the attribute \"" + std::string(attribute) +
           "\" is not a number: \"" + std::string(text) + "\"";
}

// Problems of a network as a whole (the check of a project), beyond the
// editor's own refusals above.
inline std::string textTooLong(std::string_view field, std::size_t length, std::size_t limit) {
    return std::string(field) + " has " + std::to_string(length) + " characters; at most " + std::to_string(limit) +
           " are allowed";
}

// Warnings: the device accepts these, the user may not mean them.
inline std::string warnPrimaryInOtherGroup(std::int64_t id, std::string_view otherGroup) {
    return "ID Node M-Bus " + std::to_string(id) + " is used in " + std::string(otherGroup) +
           " too: the groups share one M-Bus line, so both meters would answer";
}

inline std::string warnImageSpace(std::size_t size, std::size_t limit) {
    return "bank.bin takes " + std::to_string(size) + " of its " + std::to_string(limit) + " bytes: only " +
           std::to_string(limit - size) + " are left";
}

}  // namespace kelvaro::core::mbus::messages

namespace kelvaro::core::mbus::messages {

// Reading a meter list (comma-separated text or a workbook).
inline constexpr std::string_view kCsvQuoteNotClosed = "a quoted field is not closed";
inline constexpr std::string_view kCsvTextAfterQuote = "text follows the closing quote of a field";
inline constexpr std::string_view kCsvUtf16WithoutBom = "UTF-16 without a byte order mark is not read: save as CSV UTF-8";
inline constexpr std::string_view kCsvZipWorkbook =
    "an .xlsx or .ods workbook is not read: save as CSV UTF-8, or as Excel 97-2003 workbook (.xls)";
inline constexpr std::string_view kCsvXlsWorkbook =
    "this is an Excel 97-2003 workbook, not text: give it the extension .xls, or save as CSV UTF-8";
inline constexpr std::string_view kCsvBinary = "the file holds zero bytes, so it is not text: save as CSV UTF-8";
inline constexpr std::string_view kListNoSheet = "the workbook has no sheet named \"meters\"";
inline constexpr std::string_view kListNotAFlag = "must be 1 or 0";
inline constexpr std::string_view kListNodeWithoutAddress =
    "a variable needs its node: the row has no address and the row above is not a node of the same group";
inline constexpr std::string_view kListGroupEmpty =
    "the row needs a baud rate and a parity: the cell is empty and no row above gives one";

// The header names no column a meter list needs.
inline std::string listMissingColumns(std::string_view names) {
    return "the list has no column " + std::string(names) + "; every row needs it";
}

inline constexpr std::string_view kListNoAddressColumn =
    "the list has no address column (ID Node MBus or Secondary Address), so its rows cannot be nodes";

// One warning for every header the list does not read.
inline std::string listIgnoredColumns(std::string_view names) {
    return "these columns are not read and their cells are ignored: " + std::string(names);
}

inline std::string listColumnTwice(std::string_view column, std::string_view first, std::string_view second) {
    return "\"" + std::string(first) + "\" and \"" + std::string(second) + "\" are both read as " +
           std::string(column) + "; keep one of them";
}

// A cell whose text is not one of its column's values: the nearest value
// when one is near enough, then every value the column takes.
inline std::string listUnknownValue(std::string_view text, std::string_view nearest, std::string_view allowed) {
    std::string out = "\"" + std::string(text) + "\" is not one of the values this column takes";
    if (!nearest.empty()) out += ": \"" + std::string(nearest) + "\"?";
    return out + " It takes " + std::string(allowed);
}

// Two neighbouring rows at one address whose node columns differ.
inline std::string listSecondMeter(std::string_view address, std::string_view description, std::size_t line) {
    const std::string node = description.empty() ? "a node" : "the node '" + std::string(description) + "'";
    return "address " + std::string(address) + " is already " + node + " on line " + std::to_string(line) +
           " \u2014 a second meter at the same address?";
}

// "23850" → "23,850"
inline std::string groupedNumber(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// What the network image needs after an import, against the device's limit.
inline std::string listImageTooLarge(std::size_t needed, std::size_t limit, bool largeDevice) {
    return "the network would need " + groupedNumber(needed) + " bytes; " +
           (largeDevice ? "the large device holds " : "a device image holds ") + groupedNumber(limit);
}
inline std::string listImageFits(std::size_t needed, std::size_t limit, bool largeDevice) {
    return "the network will need " + groupedNumber(needed) + " of the " + groupedNumber(limit) + " bytes " +
           (largeDevice ? "the large device holds" : "a device image holds");
}
inline constexpr std::string_view kListImageUnknown = "the size of the network image is not known: ";

// "meters.csv: line 4, Tariff: Error!! Tariff must be ..."
inline std::string listProblem(std::string_view source, std::size_t line, std::string_view column,
                               std::string_view message) {
    std::string text(source);
    if (line > 0) text += ": line " + std::to_string(line);
    if (!column.empty()) text += ", " + std::string(column);
    return text + ": " + std::string(message);
}

}  // namespace kelvaro::core::mbus::messages
