#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/mbus_wire/byte_port.h"
#include "core/util/error.h"

namespace kelvaro::serial_line {

// How long a connection may take before the port counts as unreachable.
inline constexpr std::chrono::milliseconds kConnectTimeout{5000};

// Connects to a transparent serial-to-Ethernet converter named
// "tcp://HOST:PORT" (a host name, an IPv4 address, an IPv6 address in
// brackets). Its serial side is set on the converter: setLine is accepted
// and changes nothing. A converter that closes the connection is a port
// that is gone.
core::Result<std::unique_ptr<core::mbus_wire::BytePort>> openTcpLine(
    const std::string& name, std::chrono::milliseconds connectTimeout = kConnectTimeout);

}  // namespace kelvaro::serial_line
