#pragma once

// The rules of the M-Bus network as plain functions: the checks the editor
// makes before it adds or modifies a group, a node or a variable, and the
// check of a whole network that reports every problem at once.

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

// One problem of a network, with where it is. Indices count from 0; the
// ones that do not apply are empty (a title problem has none).
struct NetworkProblem {
    std::optional<std::size_t> group;
    std::optional<std::size_t> node;
    std::optional<std::size_t> variable;
    std::string where;  // "group 1 (2400 baud, EVEN), node 2 (ID 5 - Boiler), variable 1 (Heat)"
    std::string message;
};

// Every problem of the network, in network order: text lengths, indices
// outside their tables, addresses outside their ranges, line settings used
// twice, addresses used twice in a group, and the variable fields the editor
// validates. `smallDevice` selects the rules for by-position lists.
std::vector<NetworkProblem> validateNetwork(const TMBusNetwork& network, bool smallDevice = false);

// What the device accepts but is likely a mistake, in network order: the
// same primary address in two groups (the groups share one physical M-Bus
// line, so both meters would answer), a node or variable without a
// description, a node without variables.
std::vector<NetworkProblem> networkWarnings(const TMBusNetwork& network);

// A warning when an image of `size` bytes leaves less than a tenth of
// `limit` free, saying how much is left.
std::optional<std::string> imageSpaceWarning(std::size_t size, std::size_t limit);

// "where: message", one problem per line as the check prints it.
std::string formatProblem(const NetworkProblem& problem);

}  // namespace kelvaro::core::mbus
