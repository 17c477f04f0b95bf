#include "fake_serial_port.h"

#include <algorithm>

namespace kelvaro::link::testing {

core::Result<void> FakeSerialPort::open(const std::string& name) {
    std::lock_guard lock(line_->mutex);
    ++line_->opens;
    if (line_->failOpen) return core::fail("Error accessing specified device: " + name);
    open_ = true;
    return {};
}

core::Result<void> FakeSerialPort::purge() {
    if (!open_) return core::fail("Port not open");
    std::lock_guard lock(line_->mutex);
    ++line_->purges;
    // What has arrived is dropped; what is still on its way comes in later,
    // as on a real line.
    const auto now = line_->clock.now();
    std::erase_if(pending_, [now](const Pending& p) { return p.at <= now; });
    received_.clear();
    return {};
}

core::Result<void> FakeSerialPort::write(std::string_view bytes) {
    if (!open_) return core::fail("Port not open");
    Responder responder;
    {
        std::lock_guard lock(line_->mutex);
        const int index = static_cast<int>(line_->writes.size());
        line_->writes.emplace_back(bytes);
        line_->writeTimes.push_back(line_->clock.now());
        if (index == line_->failWriteAt) return core::fail("Write error");
        responder = line_->responder;
    }
    if (responder) {
        const auto now = line_->clock.now();
        for (auto& arrival : responder(std::string(bytes))) {
            pending_.push_back({now + arrival.delay, std::move(arrival.bytes)});
        }
        std::stable_sort(pending_.begin(), pending_.end(),
                         [](const Pending& a, const Pending& b) { return a.at < b.at; });
    }
    return {};
}

bool FakeSerialPort::readFails() {
    std::lock_guard lock(line_->mutex);
    return line_->failReadAt >= 0 && static_cast<int>(line_->writes.size()) >= line_->failReadAt;
}

void FakeSerialPort::collect() {
    const auto now = line_->clock.now();
    while (!pending_.empty() && pending_.front().at <= now) {
        received_ += pending_.front().bytes;
        pending_.erase(pending_.begin());
    }
}

int FakeSerialPort::bytesWaiting() {
    if (!open_ || readFails()) return -1;
    collect();
    return static_cast<int>(received_.size());
}

core::Result<std::string> FakeSerialPort::read(std::size_t maxBytes) {
    if (!open_) return core::fail("Port not open");
    if (readFails()) return core::fail("Read error");
    collect();
    std::string taken = received_.substr(0, maxBytes);
    received_.erase(0, taken.size());
    return taken;
}

core::Result<bool> FakeSerialPort::waitForInput(std::chrono::milliseconds timeout) {
    if (!open_) return core::fail("Port not open");
    if (readFails()) return core::fail("Read error");
    collect();
    const auto limit = line_->clock.now() + timeout;
    // Empty arrivals move time but bring nothing.
    for (const auto& p : pending_) {
        if (p.at > limit) break;
        if (!p.bytes.empty()) {
            line_->clock.advanceTo(p.at);
            collect();
            return true;
        }
    }
    line_->clock.advanceTo(limit);
    collect();
    return false;
}

SerialPortFactory fakePortFactory(std::shared_ptr<FakeLine> line) {
    return [line]() -> std::unique_ptr<SerialPort> { return std::make_unique<FakeSerialPort>(line); };
}

}  // namespace kelvaro::link::testing
