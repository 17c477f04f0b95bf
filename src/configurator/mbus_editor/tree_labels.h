#pragma once

// The labels of the items of the network tree. Each label starts with the
// fixed form users know ("BAUDRATE : 2400 - PARITY : EVEN", "ID 5 - Boiler",
// "VAR - Heat") and adds what tells items apart: the number of nodes of a
// group, of variables of a node, and a variable's type of data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/mbus/model.h"

namespace kelvaro::configurator::mbus_editor {

// "BAUDRATE : 2400 - PARITY : EVEN". A baud rate index outside the table is
// labelled as 300, a parity other than EVEN or ODD as NONE.
std::string groupLabel(std::int32_t baudrate, std::int32_t parity);

// "BAUDRATE : 2400 - PARITY : EVEN (3 nodes)".
std::string groupLabel(const core::mbus::TBaud& group, std::size_t nodes);

// "ID 5 - Boiler" for address kind 1, "Secondary ID 12345678 - Boiler" for
// any other kind. The address is given as text: as typed after a command,
// as a decimal number after reading.
std::string nodeLabel(std::int32_t typeId, std::string_view addressText, std::string_view description);

// "ID 5 - Boiler": the address as typed when given, else as a decimal number.
std::string plainNodeLabel(const core::mbus::TNodo& node,
                           const std::optional<std::string>& typedAddress = std::nullopt);

// "ID 5 - Boiler (2 variables)": plainNodeLabel with the count.
std::string nodeLabel(const core::mbus::TNodo& node, const std::optional<std::string>& typedAddress = std::nullopt);

// "VAR - Heat - Energy (Wh)"; in a by-position list "VAR - Heat - Position 4".
std::string variableLabel(const core::mbus::TVariabile& variable, bool byPosition);

}  // namespace kelvaro::configurator::mbus_editor
