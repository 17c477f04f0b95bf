#include <QSerialPort>
#include <QSerialPortInfo>

#include "core/util/port_messages.h"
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
    QSerialPort port(QString::fromStdString(location));
    if (port.open(QIODevice::ReadWrite)) {
        port.close();
        return {};
    }
    if (core::util::serialPortPermissionDenied(location)) return core::fail(core::messages::kPortPermissionDenied);
    return core::fail(port.errorString().toStdString());
}

}  // namespace kelvaro::link
