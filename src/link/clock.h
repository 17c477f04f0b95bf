#pragma once

#include <chrono>

namespace kelvaro::link {

// Where the link takes the time and its sleeps from. Tests pass a clock of
// their own so the protocol's time-outs run without waiting real seconds.
class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;
    virtual ~Clock() = default;
    virtual time_point now() = 0;
    virtual void sleepFor(std::chrono::milliseconds duration) = 0;
};

// The steady clock and real sleeps.
Clock& systemClock();

}  // namespace kelvaro::link
