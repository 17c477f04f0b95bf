#pragma once

#include <cstdint>
#include <functional>

namespace kelvaro::link {

// Local date and time, for the names of the read-back files.
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Time as the automatic sequence sees it: one pending one-shot call at a
// time, run later on the thread that drives the sequence, and the local
// clock. Tests pass a fake that they advance by hand.
class SequenceClock {
public:
    virtual ~SequenceClock() = default;
    // Calls action once after the delay; replaces a call still pending.
    virtual void callAfter(int milliseconds, std::function<void()> action) = 0;
    // Drops the pending call, if any.
    virtual void cancel() = 0;
    virtual LocalTime now() const = 0;
    // Milliseconds from a fixed point, never going back: for elapsed times.
    virtual std::int64_t monotonicMs() const = 0;
};

}  // namespace kelvaro::link
