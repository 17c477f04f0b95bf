#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "link/update/console_clock.h"

namespace kelvaro::link {
namespace {

using namespace std::chrono_literals;

// The pending call runs when due, may ask for the next one from inside, and
// a call replaced before it fell due never runs.
TEST(ConsoleClock, RunsThePendingCallsInTurnUntilDone) {
    ConsoleClock clock;
    std::vector<std::string> ran;
    clock.callAfter(3'600'000, [&] { ran.push_back("replaced"); });
    clock.callAfter(5, [&] {
        ran.push_back("first");
        clock.callAfter(0, [&] { ran.push_back("second"); });
    });
    clock.run([&] { return ran.size() == 2; }, [] {}, 1ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

// While a call an hour ahead waits, the watch still runs and can end the
// run, as a stop request does; a cancelled call does not run afterwards.
TEST(ConsoleClock, TheWatchRunsWhileACallWaitsAndCanEndTheRun) {
    ConsoleClock clock;
    bool called = false, stopped = false;
    int watches = 0;
    clock.callAfter(3'600'000, [&] { called = true; });
    clock.run([&] { return stopped; },
              [&] {
                  if (++watches == 3) {
                      clock.cancel();
                      stopped = true;
                  }
              },
              1ms);
    EXPECT_EQ(watches, 3);
    EXPECT_FALSE(called);
    // Nothing pending: a run ends by its watch alone.
    stopped = false;
    clock.run([&] { return stopped; }, [&] { stopped = true; }, 1ms);
    EXPECT_FALSE(called);
}

TEST(ConsoleClock, LocalTimeIsADateAndMonotonicTimeNeverGoesBack) {
    ConsoleClock clock;
    const LocalTime t = clock.now();
    EXPECT_GE(t.year, 2000);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour < 24 && t.minute < 60 &&
                t.second <= 60 && t.millisecond >= 0 && t.millisecond < 1000);
    std::int64_t last = clock.monotonicMs();
    EXPECT_GE(last, 0);
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t now = clock.monotonicMs();
        EXPECT_GE(now, last);
        last = now;
    }
}

}  // namespace
}  // namespace kelvaro::link
