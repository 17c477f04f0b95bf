/*
 * Runs timed actions on the calling thread: callAfter stores one action with its due time, and run
 * sleeps until then and calls it. There is a single slot, so a second callAfter replaces a waiting
 * action.
 */
#include "link/update/console_clock.h"

#include <ctime>
#include <thread>

namespace kelvaro::link {

ConsoleClock::ConsoleClock() : start_(Steady::now()), due_(start_) {}

void ConsoleClock::callAfter(int milliseconds, std::function<void()> action) {
    due_ = Steady::now() + std::chrono::milliseconds(milliseconds);
    action_ = std::move(action);
}

void ConsoleClock::cancel() { action_ = nullptr; }

LocalTime ConsoleClock::now() const {
    using namespace std::chrono;
    const auto t = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(t);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000;
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(ms < 0 ? ms + 1000 : ms)};
}

std::int64_t ConsoleClock::monotonicMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start_).count();
}

void ConsoleClock::run(const std::function<bool()>& done, const std::function<void()>& watch,
                       std::chrono::milliseconds watchEvery) {
    while (!done()) {
        watch();
        // watch may have completed the work; a due action must not run after that.
        if (done()) return;
        const auto wait = due_ - Steady::now();
        if (!action_ || wait > Steady::duration::zero()) {
            // With 250 ms left and watchEvery at 100 ms, the sleeps are about 100, 100 and 50 ms.
            std::this_thread::sleep_for(action_ ? std::min<Steady::duration>(wait, watchEvery) : watchEvery);
            continue;
        }
        // The action may ask for the next call: take it out first.
        auto action = std::move(action_);
        // A moved-from std::function is unspecified, and clearing it after the call would erase an
        // action just scheduled.
        action_ = nullptr;
        action();
    }
}

}  // namespace kelvaro::link
