/*
 * Connects the line service interface to the system's serial ports and to serial_line::openLine,
 * and adjusts a run's options to its port.
 */
#include "configurator/mbus_editor/mbus_line_service.h"

#include "configurator/common/path_text.h"
#include "link/port_list.h"
#include "core/mbus_wire/line_allowance.h"
#include "serial_line/open_line.h"

namespace kelvaro::configurator {

namespace {

class SerialMbusLineService : public MbusLineService {
public:
    QStringList portNames() override {
        QStringList names;
        // Offers the system location, the text that a user's choice later passes to open as the
        // name.
        for (const link::PortInfo& p : link::availableSerialPorts()) names << qText(p.systemLocation);
        return names;
    }
    core::Result<std::unique_ptr<core::mbus_wire::BytePort>> open(const std::string& name) override {
        return serial_line::openLine(name);
    }
};

}  // namespace

std::unique_ptr<MbusLineService> makeSerialMbusLineService() { return std::make_unique<SerialMbusLineService>(); }

core::mbus_wire::MasterOptions lineOptions(core::mbus_wire::MasterOptions options, const std::string& port) {
    // Replaces whatever latency the caller had set; `options` is a copy, so the caller's own stay
    // unchanged.
    options.latency = core::mbus_wire::lineAllowance(port);
    return options;
}

}  // namespace kelvaro::configurator
