#include "configurator/mbus_editor/mbus_line_service.h"

#include <QSerialPortInfo>

#include "serial_line/serial_line.h"

namespace kelvaro::configurator {

namespace {

class SerialMbusLineService : public MbusLineService {
public:
    QStringList portNames() override {
        QStringList names;
        for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts()) names << p.systemLocation();
        return names;
    }
    core::Result<std::unique_ptr<core::mbus_wire::BytePort>> open(const std::string& name) override {
        return serial_line::openSerialLine(name);
    }
};

}  // namespace

std::unique_ptr<MbusLineService> makeSerialMbusLineService() { return std::make_unique<SerialMbusLineService>(); }

}  // namespace kelvaro::configurator
