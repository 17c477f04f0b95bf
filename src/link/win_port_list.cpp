#include "link/messages.h"
#include "link/port_list.h"
#include "link/win_serial_port.h"

namespace kelvaro::link {

std::vector<PortInfo> availableSerialPorts() {
    std::vector<PortInfo> ports;
    for (const ComPort& port : probeComPorts())
        ports.push_back({port.name, port.systemLocation, port.inUse ? kPortInUse : ""});
    return ports;
}

core::Result<void> tryOpenSerialPort(const std::string& location) {
    auto port = makeWinSerialPort();
    auto opened = port->open(location);
    if (!opened) return opened;
    port->close();
    return {};
}

}  // namespace kelvaro::link
