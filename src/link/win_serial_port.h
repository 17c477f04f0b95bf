#pragma once

// The serial line on Windows, through the Win32 serial API. No Qt: the
// Windows build has no Qt SerialPort, and the same code serves the link,
// the configurator's port list and `kelvaro ports`.

#include <memory>
#include <string>
#include <vector>

#include "link/serial_port.h"

namespace kelvaro::link {

// One COM port found by probing.
struct ComPort {
    std::string name;            // "COM3"
    std::string systemLocation;  // "\\.\COM3", the name a program opens
    bool inUse = false;          // another program holds it open
};

#ifdef _WIN32
// The Win32 implementation of the link's serial port. It opens a port name
// where core::util::serialPortLocation places it ("com3" as "\\.\COM3").
std::unique_ptr<SerialPort> makeWinSerialPort();

// Probes \\.\COM1 ... \\.\COM<last> by opening each: a port that opens, or
// that answers "access denied" (open elsewhere), exists.
std::vector<ComPort> probeComPorts(int last = 256);
#endif

}  // namespace kelvaro::link
