#pragma once

#include <QStringList>

#include <memory>
#include <string>

#include "core/mbus_wire/byte_port.h"
#include "core/util/error.h"

namespace kelvaro::configurator {

// What the scan and read windows ask of the outside world: the serial
// ports to offer and a line to a level converter. Tests pass a simulated bus.
class MbusLineService {
public:
    virtual ~MbusLineService() = default;
    virtual QStringList portNames() = 0;
    virtual core::Result<std::unique_ptr<core::mbus_wire::BytePort>> open(const std::string& name) = 0;
};

// The serial ports of the system (Qt's list) and kelvaro_serial_line.
std::unique_ptr<MbusLineService> makeSerialMbusLineService();

}  // namespace kelvaro::configurator
