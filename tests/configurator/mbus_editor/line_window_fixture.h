#pragma once

// What the tests of the scan, read and verify windows share: the simulated
// M-Bus as their line, in-process, and finding a control by its name.

#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>
#include <thread>

#include "configurator/mbus_editor/mbus_line_service.h"
#include "devsim/mbus_bus.h"

namespace {

// The simulated bus behind a port that answers at once; with `silentTakesTime`
// an address without a meter keeps the line silent until the deadline, as a
// real line does.
class BusPort : public kelvaro::core::mbus_wire::BytePort {
public:
    explicit BusPort(kelvaro::devsim::MBusBus& bus, bool silentTakesTime = false)
        : bus_(bus), silentTakesTime_(silentTakesTime) {}
    kelvaro::core::Result<void> setLine(std::uint32_t, kelvaro::core::mbus_wire::LineParity) override { return {}; }
    kelvaro::core::Result<void> write(const kelvaro::core::mbus_wire::Bytes& bytes) override {
        pending_ = bus_.answer(bytes);
        return {};
    }
    kelvaro::core::Result<kelvaro::core::mbus_wire::Bytes> read(Clock::time_point deadline) override {
        if (pending_.empty() && silentTakesTime_) std::this_thread::sleep_until(deadline);
        kelvaro::core::mbus_wire::Bytes out;
        out.swap(pending_);
        return out;
    }
    void flush() override { pending_.clear(); }

private:
    kelvaro::devsim::MBusBus& bus_;
    bool silentTakesTime_;
    kelvaro::core::mbus_wire::Bytes pending_;
};

class SimulatedLine final : public kelvaro::configurator::MbusLineService {
public:
    explicit SimulatedLine(const std::string& dir = KELVARO_TEST_DATA_DIR "/mbus_bus", bool silentTakesTime = false)
        : bus_(*kelvaro::devsim::MBusBus::load(dir)), silentTakesTime_(silentTakesTime) {}
    QStringList portNames() override { return {QStringLiteral("/dev/ttySIM0")}; }
    const kelvaro::devsim::SimMeter& meterAt(int primaryAddress) const {
        for (const auto& m : bus_.meters())
            if (m.primaryAddress == primaryAddress) return m;
        return bus_.meters().front();
    }
    kelvaro::core::Result<std::unique_ptr<kelvaro::core::mbus_wire::BytePort>> open(const std::string&) override {
        return std::unique_ptr<kelvaro::core::mbus_wire::BytePort>(std::make_unique<BusPort>(bus_, silentTakesTime_));
    }

private:
    kelvaro::devsim::MBusBus bus_;
    bool silentTakesTime_;
};

template <typename T>
T* child(QWidget* parent, const char* name) {
    auto* w = parent->findChild<T*>(QLatin1String(name));
    if (!w) qFatal("no control %s", name);
    return w;
}

}  // namespace
