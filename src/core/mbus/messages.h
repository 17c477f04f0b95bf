#pragma once

// Texts the user sees about the M-Bus network: the editor's refusals (kept
// exactly, trailing blanks included), the reader's errors and the problems
// that the network check reports.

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

inline std::string valueOutOfRange(std::string_view field, std::int64_t value, std::int64_t min, std::int64_t max) {
    return std::string(field) + " " + std::to_string(value) + " is outside " + std::to_string(min) + ".." +
           std::to_string(max);
}

// Warnings: the device accepts these, the user may not mean them.
inline constexpr std::string_view kWarnNoNodeDescription = "the node has no description";
inline constexpr std::string_view kWarnNoVariableDescription = "the variable has no description";
inline constexpr std::string_view kWarnNodeWithoutVariables = "the node has no variables: the device reads nothing from it";

inline std::string warnPrimaryInOtherGroup(std::int64_t id, std::string_view otherGroup) {
    return "ID Node M-Bus " + std::to_string(id) + " is used in " + std::string(otherGroup) +
           " too: the groups share one M-Bus line, so both meters would answer";
}

inline std::string warnImageSpace(std::size_t size, std::size_t limit) {
    return "bank.bin takes " + std::to_string(size) + " of its " + std::to_string(limit) + " bytes: only " +
           std::to_string(limit - size) + " are left";
}

inline std::string addressKindInvalid(std::int64_t value) {
    return "Type_ID " + std::to_string(value) + " is neither 1 (primary address) nor 2 (secondary address)";
}

}  // namespace kelvaro::core::mbus::messages

namespace kelvaro::core::mbus::messages {

// Reading a meter list (comma-separated text or a workbook).
inline constexpr std::string_view kCsvQuoteNotClosed = "a quoted field is not closed";
inline constexpr std::string_view kCsvTextAfterQuote = "text follows the closing quote of a field";
inline constexpr std::string_view kListUnknownColumn = "not a column of a meter list";
inline constexpr std::string_view kListMissingColumn = "the column is missing";
inline constexpr std::string_view kListNoSheet = "the workbook has no sheet named \"meters\"";
inline constexpr std::string_view kListNotAFlag = "must be 1 or 0";
inline constexpr std::string_view kListNodeWithoutAddress = "a variable needs its node: the address kind is empty";

inline std::string listUnknownValue(std::string_view text) {
    return "\"" + std::string(text) + "\" is not one of the values this column takes";
}

// "meters.csv: line 4, Tariff: Error!! Tariff must be ..."
inline std::string listProblem(std::string_view source, std::size_t line, std::string_view column,
                               std::string_view message) {
    std::string text = std::string(source) + ": line " + std::to_string(line);
    if (!column.empty()) text += ", " + std::string(column);
    return text + ": " + std::string(message);
}

}  // namespace kelvaro::core::mbus::messages
