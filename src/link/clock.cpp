/*
 * Backs the Clock interface with std::chrono::steady_clock and real sleeps of the calling thread.
 */
#include "link/clock.h"

#include <thread>

namespace kelvaro::link {

namespace {

class SystemClock final : public Clock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    void sleepFor(std::chrono::milliseconds span) override { std::this_thread::sleep_for(span); }
};

}  // namespace

Clock& systemClock() {
    // Built once, on the first call.
    static SystemClock clock;
    return clock;
}

}  // namespace kelvaro::link
