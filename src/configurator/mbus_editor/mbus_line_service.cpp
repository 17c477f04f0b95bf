#include "configurator/mbus_editor/mbus_line_service.h"

#include "configurator/common/path_text.h"
#include "link/port_list.h"
#include "serial_line/serial_line.h"

namespace kelvaro::configurator {

namespace {

class SerialMbusLineService : public MbusLineService {
public:
    QStringList portNames() override {
        QStringList names;
        for (const link::PortInfo& p : link::availableSerialPorts()) names << qText(p.systemLocation);
        return names;
    }
    core::Result<std::unique_ptr<core::mbus_wire::BytePort>> open(const std::string& name) override {
        return serial_line::openSerialLine(name);
    }
};

}  // namespace

std::unique_ptr<MbusLineService> makeSerialMbusLineService() { return std::make_unique<SerialMbusLineService>(); }

}  // namespace kelvaro::configurator
