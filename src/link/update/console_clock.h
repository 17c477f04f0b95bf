#pragma once

#include <chrono>
#include <functional>

#include "link/update/sequence_clock.h"

namespace kelvaro::link {

// The sequence's clock on a console, without an event loop of any toolkit:
// the one pending call waits in this object, and run() carries it out on
// the calling thread when it is due.
class ConsoleClock final : public SequenceClock {
public:
    ConsoleClock();

    void callAfter(int milliseconds, std::function<void()> action) override;
    void cancel() override;
    LocalTime now() const override;
    std::int64_t monotonicMs() const override;

    // Runs the pending calls as they fall due until `done` says so. While it
    // waits it calls `watch` at least every `watchEvery` (for a stop
    // request); `done` is asked after each call and each watch.
    void run(const std::function<bool()>& done, const std::function<void()>& watch,
             std::chrono::milliseconds watchEvery);

private:
    using Steady = std::chrono::steady_clock;
    Steady::time_point start_;
    Steady::time_point due_;
    std::function<void()> action_;
};

}  // namespace kelvaro::link
