#pragma once

// The labels of the items of the network tree.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/mbus/model.h"

namespace kelvaro::configurator::mbus_editor {

// "BAUDRATE : 2400 - PARITY : EVEN". A baud rate index outside the table is
// labelled as 300, a parity other than EVEN or ODD as NONE.
std::string groupLabel(std::int32_t baudrate, std::int32_t parity);

// "ID 5 - Boiler" for address kind 1, "Secondary ID 12345678 - Boiler" for
// any other kind. The address is given as text: as typed after a command,
// as a decimal number after reading.
std::string nodeLabel(std::int32_t typeId, std::string_view addressText, std::string_view description);

// The label of a node as read: its address as a decimal number.
std::string nodeLabel(const core::mbus::TNodo& node);

// "VAR - Heat".
std::string variableLabel(std::string_view description);

}  // namespace kelvaro::configurator::mbus_editor
