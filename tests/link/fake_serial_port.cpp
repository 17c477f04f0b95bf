/*
 * Plays a device on a serial line in fake time. A write is logged on the shared FakeLine, and the
 * responder turns it into arrivals stamped from the fake clock; a read moves that clock to the
 * next arrival with bytes, or to the deadline, and hands over what is due. Queued bytes belong to
 * one port, while the log, counters and failure settings are shared through the line.
 */
#include "fake_serial_port.h"

#include <algorithm>

namespace kelvaro::link::testing {

using core::mbus_wire::Bytes;

void FakeSerialPort::flush() {
    std::lock_guard lock(line_->mutex);
    ++line_->purges;
    // What has arrived is dropped; what is still on its way comes in later,
    // as on a real line.
    const auto now = line_->clock.now();
    std::erase_if(pending_, [now](const Pending& p) { return p.at <= now; });
    received_.clear();
}

core::Result<void> FakeSerialPort::write(const Bytes& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    Responder responder;
    {
        std::lock_guard lock(line_->mutex);
        // Logged before the failure check, so a failed write still takes an index and counts
        // towards failReadAt.
        const int index = static_cast<int>(line_->writes.size());
        line_->writes.push_back(text);
        line_->writeTimes.push_back(line_->clock.now());
        if (index == line_->failWriteAt) return core::fail(core::ErrorKind::Io, "Write error");
        responder = line_->responder;
    }
    // The lock is released by now: a responder calling line->written() would otherwise lock the
    // same mutex twice.
    if (responder) {
        const auto now = line_->clock.now();
        for (auto& arrival : responder(text)) pending_.push_back({now + arrival.delay, std::move(arrival.bytes)});
        // collect() and read() stop at the first arrival that is too late, so the queue must be in
        // time order; arrivals due together keep the script's order.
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

core::Result<Bytes> FakeSerialPort::read(Clock::time_point deadline) {
    if (readFails()) return core::fail(core::ErrorKind::Io, "Read error");
    collect();
    if (received_.empty()) {
        // The wait ends at the first arrival that brings something, else at
        // the deadline; empty arrivals move time but bring nothing.
        auto until = deadline;
        for (const auto& p : pending_) {
            if (p.at > deadline) break;
            if (!p.bytes.empty()) {
                until = p.at;
                break;
            }
        }
        // With a deadline already past the clock stays put, and the read returns an empty success,
        // which is how a time-out looks.
        line_->clock.advanceTo(until);
        collect();
    }
    Bytes taken(received_.begin(), received_.end());
    received_.clear();
    return taken;
}

BootPortOpener fakePortOpener(std::shared_ptr<FakeLine> line) {
    return [line](const std::string& name) -> core::Result<std::unique_ptr<core::mbus_wire::BytePort>> {
        {
            std::lock_guard lock(line->mutex);
            ++line->opens;
            if (line->failOpen) return core::fail(core::ErrorKind::Io, "Error accessing specified device: " + name);
        }
        return std::make_unique<FakeSerialPort>(line);
    };
}

}  // namespace kelvaro::link::testing
