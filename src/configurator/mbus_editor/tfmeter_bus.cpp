#include "configurator/mbus_editor/tfmeter_bus.h"

namespace kelvaro::configurator {

TFMeter_Bus::TFMeter_Bus(Services& services, QWidget* parent) : QDialog(parent), services_(services) {
    setObjectName(QStringLiteral("FMeter_Bus"));
    setWindowTitle(QStringLiteral("M-Bus Network"));
}

int TFMeter_Bus::execFor(const std::filesystem::path&) {
    return exec();
}

}  // namespace kelvaro::configurator
