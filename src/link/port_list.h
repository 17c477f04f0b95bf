#pragma once

// The serial ports a user can pick, and a trial open of one: the serial
// devices of /sys/class/tty on Linux, a probe of COM1...COM256 on Windows.
// The configurator's port lists and `kelvaro ports` use it. No Qt.

#include <filesystem>
#include <string>
#include <vector>

#include "core/util/error.h"

namespace kelvaro::link {

struct PortInfo {
    std::string name;            // "ttyUSB0", "COM3"
    std::string systemLocation;  // "/dev/ttyUSB0", "\\.\COM3": what a program opens
    std::string description;     // the adapter's own name where the system knows it
};

// The system's serial ports, by name as people count ("ttyS2" before "ttyS10").
std::vector<PortInfo> availableSerialPorts();

#ifndef _WIN32
// The serial ports that the tty folder of sysfs (/sys/class/tty) lists with
// a device behind them (a `device` link) and a node in `devFolder`: USB
// adapters (ttyUSB, ttyACM), and on-board UARTs (ttyS) whose `type` is not
// 0, the kernel's mark of a placeholder with no UART. Virtual consoles and
// pseudo-terminals have no device and are left out.
std::vector<PortInfo> serialPortsIn(const std::filesystem::path& ttyClassFolder, const std::filesystem::path& devFolder);
#endif

// Opens the port at `location` for reading and writing and closes it again;
// the error gives the system's reason (on Linux a refused permission says
// how to get it).
core::Result<void> tryOpenSerialPort(const std::string& location);

}  // namespace kelvaro::link
