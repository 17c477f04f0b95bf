#pragma once

// A scripted serial line and a clock that only moves when the link waits,
// so the link's time-outs run in no real time.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/mbus_wire/byte_port.h"
#include "link/arm_usb.h"
#include "link/clock.h"

namespace kelvaro::link::testing {

class FakeClock final : public Clock {
public:
    time_point now() override { return time_point(std::chrono::nanoseconds(ns_.load())); }
    void sleepFor(std::chrono::milliseconds span) override { advance(span); }
    void advance(duration d) { ns_ += std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); }
    void advanceTo(time_point t) {
        const auto target = t.time_since_epoch().count();
        auto current = ns_.load();
        while (current < target && !ns_.compare_exchange_weak(current, target)) {
        }
    }
    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(ns_.load()));
    }

private:
    std::atomic<std::int64_t> ns_{1'000'000'000};
};

// Bytes the device sends, `delay` after the request was written.
struct Arrival {
    std::chrono::milliseconds delay;
    std::string bytes;
};

// The device's side of the line: answers each written request with
// arrivals. Runs on the link's worker thread.
using Responder = std::function<std::vector<Arrival>(const std::string& request)>;

// What the test sets up and inspects; shared by the test and the port the
// link creates on its worker.
struct FakeLine {
    explicit FakeLine(FakeClock& c) : clock(c) {}

    FakeClock& clock;
    Responder responder;
    bool failOpen = false;
    int failWriteAt = -1;   // the write with this index (0-based) fails
    int failReadAt = -1;    // reads fail once this many writes were made

    std::mutex mutex;
    std::vector<std::string> writes;  // every request written
    std::vector<Clock::time_point> writeTimes;  // when each was written
    int opens = 0;
    int purges = 0;

    std::vector<std::string> written() {
        std::lock_guard lock(mutex);
        return writes;
    }
};

// The link's end of the line, on the fake clock: a read waits by moving the
// clock to the next arrival or to its deadline.
class FakeSerialPort final : public core::mbus_wire::BytePort {
public:
    explicit FakeSerialPort(std::shared_ptr<FakeLine> line) : line_(std::move(line)) {}

    core::Result<void> setLine(std::uint32_t, core::mbus_wire::LineParity) override { return {}; }
    core::Result<void> write(const core::mbus_wire::Bytes& bytes) override;
    core::Result<core::mbus_wire::Bytes> read(Clock::time_point deadline) override;
    void flush() override;
    Clock::time_point now() override { return line_->clock.now(); }

private:
    struct Pending {
        Clock::time_point at;
        std::string bytes;
    };
    void collect();  // moves arrivals that are due into received_
    bool readFails();

    std::shared_ptr<FakeLine> line_;
    std::vector<Pending> pending_;
    std::string received_;
};

// An opener for Tarm_SER that hands out ports on `line`.
BootPortOpener fakePortOpener(std::shared_ptr<FakeLine> line);

}  // namespace kelvaro::link::testing
