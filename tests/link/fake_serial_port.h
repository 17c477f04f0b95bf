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

#include "link/clock.h"
#include "link/serial_port.h"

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
    int failReadAt = -1;    // bytesWaiting fails once this many writes were made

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

class FakeSerialPort final : public SerialPort {
public:
    explicit FakeSerialPort(std::shared_ptr<FakeLine> line) : line_(std::move(line)) {}

    core::Result<void> open(const std::string& name) override;
    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }
    core::Result<void> purge() override;
    core::Result<void> write(std::string_view bytes) override;
    int bytesWaiting() override;
    core::Result<std::string> read(std::size_t maxBytes) override;
    core::Result<bool> waitForInput(std::chrono::milliseconds timeout) override;

private:
    struct Pending {
        Clock::time_point at;
        std::string bytes;
    };
    void collect();  // moves arrivals that are due into received_
    bool readFails();

    std::shared_ptr<FakeLine> line_;
    bool open_ = false;
    std::vector<Pending> pending_;
    std::string received_;
};

// A factory for Tarm_SER that hands out ports on `line`.
SerialPortFactory fakePortFactory(std::shared_ptr<FakeLine> line);

}  // namespace kelvaro::link::testing
