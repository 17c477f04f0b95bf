#pragma once

#include <memory>
#include <string>

#include "core/mbus_wire/byte_port.h"
#include "core/util/error.h"

namespace kelvaro::serial_line {

// Opens a serial port (a path such as /dev/ttyUSB0 or a pseudo-terminal;
// COM3 or \\.\COM3 on Windows) exclusively, raw, at 2400 baud 8E1 until
// setLine says otherwise.
core::Result<std::unique_ptr<core::mbus_wire::BytePort>> openSerialLine(const std::string& name);

}  // namespace kelvaro::serial_line
