#pragma once

// The serial ports a user can pick, and a trial open of one: Qt SerialPort's
// list on Linux, a probe of COM1...COM256 on Windows (which has no Qt
// SerialPort here). The configurator's port lists and `kelvaro ports` use it.

#include <string>
#include <vector>

#include "core/util/error.h"

namespace kelvaro::link {

struct PortInfo {
    std::string name;            // "ttyUSB0", "COM3"
    std::string systemLocation;  // "/dev/ttyUSB0", "\\.\COM3": what a program opens
    std::string description;     // the adapter's own name where the system knows it
};

// The system's serial ports, in the system's order.
std::vector<PortInfo> availableSerialPorts();

// Opens the port at `location` for reading and writing and closes it again;
// the error gives the system's reason (on Linux a refused permission says
// how to get it). On Linux the caller needs a Qt application object.
core::Result<void> tryOpenSerialPort(const std::string& location);

}  // namespace kelvaro::link
