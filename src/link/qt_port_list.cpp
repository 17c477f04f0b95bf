/*
 * Lists the serial ports Qt reports and tests whether one can be used, by opening it for reading
 * and writing and closing it again at once.
 */
#include <QSerialPort>
#include <QSerialPortInfo>

#include "core/util/serial_port_name.h"
#include "link/port_list.h"

namespace kelvaro::link {

std::vector<PortInfo> availableSerialPorts() {
    std::vector<PortInfo> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.push_back({info.portName().toStdString(), info.systemLocation().toStdString(),
                         info.description().toStdString()});
    return ports;
}

core::Result<void> tryOpenSerialPort(const std::string& location) {
    // A text here already means refusal, so it is returned before Qt touches the device.
    if (const auto locked = core::util::serialPortLockedText(location)) return core::fail(*locked);
    QSerialPort port(QString::fromStdString(location));
    if (port.open(QIODevice::ReadWrite)) {
        port.close();
        return {};
    }
    return core::fail(core::util::serialPortRefusal(location, 0, port.errorString().toStdString()));
}

}  // namespace kelvaro::link
