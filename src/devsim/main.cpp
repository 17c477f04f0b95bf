// kelvaro-devsim: the concentrator's boot loader on a pseudo-terminal, for
// tests, demonstrations and training without a device.

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/util/version.h"
#include "devsim/command_line.h"
#include "devsim/mbus_line.h"
#include "devsim/simulator.h"

int main(int argc, char** argv) {
    using namespace kelvaro::devsim;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && arguments.front() == "--version") {
        std::puts(kelvaro::core::util::versionLine("kelvaro-devsim").c_str());
        return 0;
    }
    if (std::find(arguments.begin(), arguments.end(), "--mbus") != arguments.end())
        return runMbusSimulator(arguments);  // a level converter with M-Bus meters instead
    auto line = parseCommandLine(arguments);
    if (!line) {
        std::fprintf(stderr, "kelvaro-devsim: %s\n", line.error().message.c_str());
        return 2;
    }
    if (line->help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    // The signals that end the simulator are taken by sigwait below; the
    // simulator thread inherits the mask.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    Simulator simulator(line->options);
    simulator.setViolationHandler([](const std::string& text) {
        std::fprintf(stderr, "kelvaro-devsim: protocol violation: %s\n", text.c_str());
    });
    auto path = simulator.start();
    if (!path) {
        std::fprintf(stderr, "kelvaro-devsim: %s\n", path.error().message.c_str());
        return 1;
    }
    std::printf("%s\n", path->c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&endSignals, &received);
    simulator.stop();

    const Counters c = simulator.counters();
    std::fprintf(stderr,
                 "kelvaro-devsim: %llu requests: %llu reads, %llu writes, %llu erases; "
                 "%llu refused writes, %llu bad checksums, %llu dropped answers; %llu violations\n",
                 static_cast<unsigned long long>(c.requests), static_cast<unsigned long long>(c.reads),
                 static_cast<unsigned long long>(c.writes), static_cast<unsigned long long>(c.erases),
                 static_cast<unsigned long long>(c.refusedWrites), static_cast<unsigned long long>(c.badChecksums),
                 static_cast<unsigned long long>(c.droppedAnswers), static_cast<unsigned long long>(c.violations));
    if (auto dumped = simulator.writeDumps(); !dumped) {
        std::fprintf(stderr, "kelvaro-devsim: %s\n", dumped.error().message.c_str());
        return 1;
    }
    return 0;
}
