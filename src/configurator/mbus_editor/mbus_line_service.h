#pragma once

#include <QStringList>

#include <memory>
#include <string>

#include "core/mbus_wire/byte_port.h"
#include "core/mbus_wire/master.h"
#include "core/util/error.h"

namespace kelvaro::configurator {

// What the scan and read windows ask of the outside world: the serial
// ports to offer and a line to a level converter (a serial port, or a
// serial-to-Ethernet converter typed as tcp://HOST:PORT). Tests pass a
// simulated bus.
class MbusLineService {
public:
    virtual ~MbusLineService() = default;
    virtual QStringList portNames() = 0;
    virtual core::Result<std::unique_ptr<core::mbus_wire::BytePort>> open(const std::string& name) = 0;
};

// The serial ports of the system (Qt's list) and kelvaro_serial_line's
// openLine.
std::unique_ptr<MbusLineService> makeSerialMbusLineService();

// The options of a run on `port`, with the master's allowance for the
// port's kind (core::mbus_wire::lineAllowance): every window's run and
// estimate goes through here.
core::mbus_wire::MasterOptions lineOptions(core::mbus_wire::MasterOptions options, const std::string& port);

}  // namespace kelvaro::configurator
