/*
 * Lists the serial ports found by probing, marking those in use, and tests whether one opens as
 * the boot loader needs it.
 */
#include "link/arm_usb.h"
#include "link/messages.h"
#include "link/port_list.h"
#include "serial_line/serial_line.h"

namespace kelvaro::link {

std::vector<PortInfo> availableSerialPorts() {
    std::vector<PortInfo> ports;
    for (const serial_line::ComPort& port : serial_line::probeComPorts())
        ports.push_back({port.name, port.systemLocation, port.inUse ? kPortInUse : ""});
    return ports;
}

core::Result<void> tryOpenSerialPort(const std::string& location) {
    auto opened = openBootLoaderPort(location);
    // Only the error is passed on; the opened port is not handed out.
    if (!opened) return std::unexpected(opened.error());
    return {};
}

}  // namespace kelvaro::link
