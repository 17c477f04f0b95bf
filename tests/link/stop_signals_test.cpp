#include <gtest/gtest.h>

#include <csignal>

#include "link/update/stop_signals.h"

namespace kelvaro::link {
namespace {

#ifndef _WIN32

volatile std::sig_atomic_t earlierHandlerRan = 0;
extern "C" void earlierHandler(int) { earlierHandlerRan = 1; }

// While the run lives, the signals that would end the program only ask it
// to stop; afterwards whatever handled them before does again.
TEST(StopSignals, TurnEndingSignalsIntoARequestWhileTheyLive) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction earlier {};
        earlier.sa_handler = earlierHandler;
        sigemptyset(&earlier.sa_mask);
        ASSERT_EQ(sigaction(signal, &earlier, nullptr), 0);
        earlierHandlerRan = 0;
        {
            StopSignals signals;
            EXPECT_FALSE(signals.requested());
            ASSERT_EQ(std::raise(signal), 0);
            EXPECT_TRUE(signals.requested()) << signal;
            EXPECT_EQ(earlierHandlerRan, 0);
        }
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_EQ(earlierHandlerRan, 1) << signal;
        // A new run starts without the old request.
        EXPECT_FALSE(StopSignals().requested());
        std::signal(signal, SIG_DFL);
    }
}

#endif

}  // namespace
}  // namespace kelvaro::link
