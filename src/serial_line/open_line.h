#pragma once

#include <memory>
#include <string>

#include "core/mbus_wire/byte_port.h"
#include "core/util/error.h"

namespace kelvaro::serial_line {

// The line to an M-Bus converter by the port's name: "tcp://HOST:PORT" is a
// serial-to-Ethernet converter (openTcpLine), any other name a serial port
// (openSerialLine). The master's allowance for the port's kind is
// core::mbus_wire::lineAllowance.
core::Result<std::unique_ptr<core::mbus_wire::BytePort>> openLine(const std::string& name);

}  // namespace kelvaro::serial_line
