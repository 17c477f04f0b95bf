#pragma once

// Ports on the network: a transparent serial-to-Ethernet converter named
// "tcp://HOST:PORT" wherever a serial port name goes. Only the names here;
// the connection is kelvaro_serial_line's.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/error.h"

namespace kelvaro::core::util {

inline constexpr std::string_view kTcpScheme = "tcp://";

struct HostPort {
    std::string host;  // a name, an IPv4 address or an IPv6 address (without its brackets)
    std::uint16_t port = 0;
};

// Whether a port name the user picked or typed names a network port
// ("tcp://" in any case, blanks around it ignored).
bool isTcpPortName(std::string_view name);

// "HOST:PORT": a host name ("gateway.local"), an IPv4 address or an IPv6
// address in brackets ("[::1]:10001"), and a port from 1 to 65535 — or 0
// when `anyPort` (a listener that takes the port the system gives).
Result<HostPort> parseHostPort(std::string_view text, bool anyPort = false);

// "tcp://HOST:PORT" as parseHostPort reads the part after the scheme.
Result<HostPort> parseTcpPortName(std::string_view name);

// The name of a network port: "tcp://127.0.0.1:10001", "tcp://[::1]:10001".
std::string tcpPortName(const HostPort& address);

}  // namespace kelvaro::core::util
