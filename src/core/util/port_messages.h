#pragma once

#include <string_view>

// Texts about opening a serial port, shared by the configurator's
// front-end, the updater and `kelvaro ports --check`; and about a network
// port (a serial-to-Ethernet converter, "tcp://HOST:PORT").
namespace kelvaro::core::messages {

// A serial port opened for reading and writing.
inline constexpr const char* kPortOpen = "Port open";

// Linux refused the port for lack of permission: say how to get it.
inline constexpr const char* kPortPermissionDenied =
    "Permission denied: add your user to the group that owns the port (dialout on Debian/Ubuntu) and log in again";

// Another program holds the port: its name as the user knows it ("COM5",
// "/dev/ttyUSB0"), and where a lock file tells, the holder's process id.
inline constexpr const char* kPortInUse = "%s is in use by another program";
inline constexpr const char* kPortLockedBy = "%s is in use (locked by process %d)";

// A network port name that is refused: the text typed, then why.
inline constexpr std::string_view kTcpAddressRefused = "%s: %s";
inline constexpr std::string_view kTcpNoScheme = "tcp://HOST:PORT expected";
inline constexpr std::string_view kTcpNoPort = "the port number is missing (tcp://HOST:PORT)";
inline constexpr std::string_view kTcpBadHost = "the host is not a host name or an IP address";
inline constexpr std::string_view kTcpIpv6Brackets = "an IPv6 address goes in brackets (tcp://[::1]:PORT)";
inline constexpr std::string_view kTcpBadPort = "the port number is not from 1 to 65535";
inline constexpr std::string_view kTcpBadListenPort = "the port number is not from 0 to 65535";

// The connection to a converter: the port's name first, then the system's reason.
inline constexpr std::string_view kTcpHostNotFound = "%s: host %s not found: %s";
inline constexpr std::string_view kTcpCannotConnect = "%s: cannot connect: %s";
inline constexpr std::string_view kTcpConnectTimedOut = "%s: no connection within %s s";
inline constexpr std::string_view kTcpClosed = "%s: the converter closed the connection";
inline constexpr std::string_view kTcpSendStalled = "%s: the converter takes no data (%s s)";

}  // namespace kelvaro::core::messages
