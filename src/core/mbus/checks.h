#pragma once

// The rules of the M-Bus network as plain functions: the checks the editor
// makes before it adds or modifies a group, a node or a variable. The check
// of a whole project is core/project/project_check.h.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mbus/model.h"

namespace kelvaro::core::mbus {

// Length of a UTF-8 text in the units the editor's fields count (UTF-16
// code units: one per character, two for a character beyond U+FFFF).
std::size_t textLength(std::string_view utf8);

// Group command: the refusal when another group (other than `modifying`)
// has the same baud rate and parity, else nothing.
std::optional<std::string_view> checkGroup(const TMBusNetwork& network, std::int32_t baudrate, std::int32_t parity,
                                           const TBaud* modifying = nullptr);

// Node command: checks the address of the chosen kind as typed, range first
// and then uniqueness in `group` (leaving `modifying` out). An empty or
// non-numeric field fails the range check. Returns the first refusal.
std::optional<std::string_view> checkNodeAddress(const TBaud& group, bool primaryChosen, std::string_view primaryText,
                                                 std::string_view secondaryText, const TNodo* modifying = nullptr);

// The variable fields as typed, with which of them the editor shows.
struct VariableEntry {
    bool storageNumberShown = true;
    std::string_view storageNumber;
    bool tariffShown = true;
    std::string_view tariff;
    std::int32_t dim = 0;  // index chosen in "Dim (bit)"
    std::string_view length;
    // True on the small device while "Position" is shown.
    bool positionChecked = false;
    std::string_view position;
};

// Variable command: storage number, tariff, length (when dim is 7) and
// position, in this order. Returns the first refusal.
std::optional<std::string_view> checkVariableEntry(const VariableEntry& entry);

// A warning when an image of `size` bytes leaves less than a tenth of
// `limit` free, saying how much is left.
std::optional<std::string> imageSpaceWarning(std::size_t size, std::size_t limit);

}  // namespace kelvaro::core::mbus
