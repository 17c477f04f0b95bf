#pragma once

// The simulated M-Bus in-process behind the line service of the scan, read,
// assign and verify windows, for their tests and screenshots.

#include <thread>

#include "configurator/mbus_editor/mbus_line_service.h"
#include "devsim/mbus_bus.h"

namespace kelvaro::test {

namespace wire = kelvaro::core::mbus_wire;

// The simulated bus behind a port that answers at once; with `silentTakesTime`
// an address without a meter keeps the line silent until the deadline, as a
// real line does.
class BusPort : public wire::BytePort {
public:
    explicit BusPort(kelvaro::devsim::MBusBus& bus, bool silentTakesTime = false)
        : bus_(bus), silentTakesTime_(silentTakesTime) {}
    kelvaro::core::Result<void> setLine(std::uint32_t, wire::LineParity) override { return {}; }
    kelvaro::core::Result<void> write(const wire::Bytes& bytes) override {
        pending_ = bus_.answer(bytes);
        return {};
    }
    kelvaro::core::Result<wire::Bytes> read(Clock::time_point deadline) override {
        if (pending_.empty() && silentTakesTime_) std::this_thread::sleep_until(deadline);
        wire::Bytes out;
        out.swap(pending_);
        return out;
    }
    void flush() override { pending_.clear(); }

private:
    kelvaro::devsim::MBusBus& bus_;
    bool silentTakesTime_;
    wire::Bytes pending_;
};

class SimulatedLine final : public kelvaro::configurator::MbusLineService {
public:
    explicit SimulatedLine(const std::string& dir = KELVARO_TEST_DATA_DIR "/mbus_bus", bool silentTakesTime = false,
                           const std::string& addresses = {})
        : bus_(*kelvaro::devsim::MBusBus::load(dir, {}, 0, addresses)), silentTakesTime_(silentTakesTime) {}
    QStringList portNames() override { return {QStringLiteral("/dev/ttySIM0")}; }
    const kelvaro::devsim::SimMeter& meterAt(int primaryAddress) const {
        for (const auto& m : bus_.meters())
            if (m.primaryAddress == primaryAddress) return m;
        return bus_.meters().front();
    }
    kelvaro::core::Result<std::unique_ptr<wire::BytePort>> open(const std::string&) override {
        return std::unique_ptr<wire::BytePort>(std::make_unique<BusPort>(bus_, silentTakesTime_));
    }

private:
    kelvaro::devsim::MBusBus bus_;
    bool silentTakesTime_;
};

}  // namespace kelvaro::test
