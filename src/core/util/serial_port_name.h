#pragma once

#include <string>
#include <string_view>

namespace kelvaro::core::util {

// The device path a program opens for a port the user picked or typed,
// blanks trimmed: a path ("/dev/ttyUSB0", a pseudo-terminal "/dev/pts/3",
// "\\.\COM12") as it stands; a bare name ("ttyUSB0", "COM12") below the
// platform's device folder ("/dev/ttyUSB0", "\\.\COM12"; a COM port name
// in any case upper-cased: "com12" gives "\\.\COM12"). Empty stays empty.
std::string serialPortLocation(std::string_view typed);

// The Windows form of serialPortLocation, on every platform.
std::string windowsSerialPortLocation(std::string_view typed);

// True when the system refuses this user the port at `location` for lack of
// permission: on POSIX, a device file that exists but is not readable and
// writable for this user. Always false on Windows, where a refused port is
// one in use.
bool serialPortPermissionDenied(const std::string& location);

// Port names in the order people count: runs of digits compare by their
// value ("COM2" before "COM10", "ttyUSB2" before "ttyUSB10"), the rest by
// character without regard to case; equal names by their bytes.
bool naturalLess(std::string_view a, std::string_view b);

}  // namespace kelvaro::core::util
