#pragma once

// The simulated bus behind a level converter on a simulated clock, for the
// master's tests and the benchmark: a request takes its line time, a meter
// answers 33 bit times later at the line's pace, and a silent line costs
// no real time. The line's far end can also misbehave as broken
// converters and lines do.

#include <chrono>
#include <cstdint>
#include <deque>
#include <random>

#include "core/mbus_wire/byte_port.h"
#include "devsim/mbus_bus.h"

namespace kelvaro::devsim {

enum class LinePeer {
    Meters,           // only what the meters answer
    EndlessEcho,      // the converter sends every request back, again and again
    NoiseAtLineRate,  // a random character in every character time
    NoiseFullSpeed,   // random bytes as fast as the port takes them
    AckEvery20ms,     // 0xE5 every 20 ms
    HalfFrame,        // answers stop after their first half
    Closes,           // the port fails after `BusFaults::closeAfter` requests (at once when 0)
};

class SimulatedLine : public core::mbus_wire::BytePort {
public:
    SimulatedLine(MBusBus& bus, LinePeer peer = LinePeer::Meters, bool echo = false);

    core::Result<void> setLine(std::uint32_t baud, core::mbus_wire::LineParity parity) override;
    core::Result<void> write(const Bytes& bytes) override;
    core::Result<Bytes> read(Clock::time_point deadline) override;
    void flush() override;
    Clock::time_point now() override { return now_; }

    // Simulated time since the line was made.
    Clock::duration elapsed() const { return now_ - Clock::time_point{}; }
    int requests() const { return requests_; }
    void closeAfter(int requests) { closeAfter_ = requests; }
    // Every answer begins this much later (a converter that buffers, a
    // peer that is not scheduled at once).
    void delayAnswers(Clock::duration delay) { answerDelay_ = delay; }

private:
    Clock::duration charTime() const;
    // The next byte(s) the peer sends by itself after `after`.
    bool nextBackground(Clock::time_point after, Clock::time_point& at, Bytes& bytes);

    MBusBus& bus_;
    LinePeer peer_;
    bool echo_;
    std::uint32_t baud_ = 2400;
    Clock::time_point now_{};
    std::deque<std::pair<Clock::time_point, std::uint8_t>> queue_;
    Clock::time_point backgroundSeen_{};
    Bytes lastRequest_;
    Clock::time_point lastRequestAt_{};
    std::mt19937 random_{7};
    int requests_ = 0;
    int closeAfter_ = 0;
    Clock::duration answerDelay_{};
    bool closed_ = false;
};

}  // namespace kelvaro::devsim
