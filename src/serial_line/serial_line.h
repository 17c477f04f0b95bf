#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/mbus_wire/byte_port.h"
#include "core/util/error.h"

namespace kelvaro::serial_line {

// Opens a serial port (a path such as /dev/ttyUSB0 or a pseudo-terminal, or
// a bare name placed by core::util::serialPortLocation: ttyUSB0, COM3)
// exclusively, raw, at 2400 baud 8E1 until setLine says otherwise.
core::Result<std::unique_ptr<core::mbus_wire::BytePort>> openSerialLine(const std::string& name);

// The same at the given line from the start, as the boot loader link opens
// its port (115200 baud, no parity): one setting only, because Wine's
// pseudo-terminal refuses a second setting of the parity. DTR is raised; a
// line without modem control refuses that and works all the same. A port
// held by another program (opened exclusively, a UUCP lock file) or refused
// for lack of permission says so in the error.
core::Result<std::unique_ptr<core::mbus_wire::BytePort>> openSerialLine(const std::string& name, std::uint32_t baud,
                                                                         core::mbus_wire::LineParity parity);

#ifdef _WIN32
// One COM port found by probing.
struct ComPort {
    std::string name;            // "COM3"
    std::string systemLocation;  // "\\.\COM3", the name a program opens
    bool inUse = false;          // another program holds it open
};

// Probes \\.\COM1 ... \\.\COM<last> by opening each: a port that opens, or
// that answers "access denied" (open elsewhere), exists.
std::vector<ComPort> probeComPorts(int last = 256);
#endif

}  // namespace kelvaro::serial_line
