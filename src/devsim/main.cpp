// kelvaro-devsim: the concentrator's boot loader on a pseudo-terminal, for
// tests, demonstrations and training without a device.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/util/version.h"
#include "devsim/command_line.h"
#include "devsim/mbus_line.h"
#include "devsim/serve.h"
#include "devsim/simulator.h"

// Settles the mode first, then runs the boot loader simulator until it is told to end, and
// afterwards prints the counters and writes the dumps. Standard output is kept for the port's path
// and the texts asked for, so the summary goes to standard error.
int main(int argc, char** argv) {
    using namespace kelvaro::devsim;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && arguments.front() == "--version") {
        std::puts(kelvaro::core::util::versionLine("kelvaro-devsim").c_str());
        return 0;
    }
    // Searched for at any position and before parseCommandLine, which would refuse --mbus as
    // unknown. That also leaves a --help beside it to the M-Bus side.
    if (std::find(arguments.begin(), arguments.end(), "--mbus") != arguments.end())
        return runMbusSimulator(arguments);  // a level converter with M-Bus meters instead
    auto line = parseCommandLine(arguments);
    if (!line) return reportError(line.error().message, 2);
    if (line->help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    Simulator simulator(line->options);
    // Set before serving starts, so that violations are reported from the first request on.
    simulator.setViolationHandler([](const std::string& text) { reportError("protocol violation: " + text); });
    // A nonzero result becomes the exit status at once, with no summary and no dumps.
    if (const int ended = serveUntilEndSignal([&] { return simulator.start(); }, [&] { simulator.stop(); }); ended != 0)
        return ended;

    const Counters c = simulator.counters();
    std::fprintf(stderr,
                 "kelvaro-devsim: %llu requests: %llu reads, %llu writes, %llu erases; "
                 "%llu refused writes, %llu bad checksums, %llu dropped answers; %llu violations\n",
                 static_cast<unsigned long long>(c.requests), static_cast<unsigned long long>(c.reads),
                 static_cast<unsigned long long>(c.writes), static_cast<unsigned long long>(c.erases),
                 static_cast<unsigned long long>(c.refusedWrites), static_cast<unsigned long long>(c.badChecksums),
                 static_cast<unsigned long long>(c.droppedAnswers), static_cast<unsigned long long>(c.violations));
    // Comes after the summary, so the counters are printed even when a dump fails.
    if (auto dumped = simulator.writeDumps(); !dumped) return reportError(dumped.error().message);
    return 0;
}
