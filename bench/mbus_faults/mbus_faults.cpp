// bench_mbus_faults: both scans of the ten-meter simulated bus at fault
// rates 0.05 and 0.3, ten seeds each, and the primary scan's time in both
// modes against the time of an empty bus. Time is the simulated line's:
// requests and answers take their line time, silence its time-out.
//
//   bench_mbus_faults [DIR]

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/mbus_wire/master.h"
#include "devsim/mbus_bus.h"
#include "devsim/mbus_sim_line.h"

namespace {

namespace wire = kelvaro::core::mbus_wire;
using kelvaro::devsim::BusFaults;
using kelvaro::devsim::MBusBus;
using kelvaro::devsim::SimulatedLine;

// Sums over all runs of one scan kind at one fault rate. Each meter on the bus goes into exactly
// one of found, reported and lost, so these three add up to meters; phantom counts scan results
// instead and stands outside that sum. Ten seeds on ten meters give meters = 100.
struct Tally {
    int meters = 0;
    int found = 0;
    int phantom = 0;
    int reported = 0;  // not found, inside a reported address or branch
    int lost = 0;      // not found and not reported
    int incompleteRuns = 0;
};

// Tells whether the scan admitted that it may have missed this meter, which separates a reported
// gap from a silent loss.
bool reportedFor(const wire::ScanResult& r, const kelvaro::devsim::SimMeter& m, bool primary) {
    return std::any_of(r.problems.begin(), r.problems.end(), [&](const wire::ScanProblem& p) {
        // A problem without an address is taken to concern the whole bus, so it covers every
        // meter.
        if (primary) return !p.primaryAddress || *p.primaryAddress == m.primaryAddress;
        // A secondary problem names a branch of the search by its mask, and one mask can cover
        // several meters.
        return wire::SecondaryMask{p.mask}.matches(m.header.idBcd, m.header.manufacturerCode, m.header.version,
                                                   m.header.medium);
    });
}

// Compares one scan result with the bus in both directions: first each real meter is looked up in
// the result, then each result among the real meters.
void count(Tally& t, const MBusBus& bus, const wire::ScanResult& r, bool primary) {
    for (const auto& m : bus.meters()) {
        ++t.meters;
        const std::string digits =
            wire::SecondaryMask::of(m.header.idBcd, m.header.manufacturerCode, m.header.version, m.header.medium).digits;
        const bool found = std::any_of(r.meters.begin(), r.meters.end(), [&](const wire::FoundMeter& f) {
            // In a primary scan the address must agree too. An entry without an address compares
            // unequal here, so it does not count as found.
            return f.secondary.digits == digits && (!primary || f.primaryAddress == m.primaryAddress);
        });
        // Found is tested first, so a meter that was read counts as found even when a problem
        // covers its address.
        if (found) ++t.found;
        else if (reportedFor(r, m, primary)) ++t.reported;
        else ++t.lost;
    }
    for (const auto& f : r.meters) {
        const bool real = std::any_of(bus.meters().begin(), bus.meters().end(), [&](const auto& m) {
            // Unlike the lookup above, this accepts an entry without an address on its digits
            // alone. Right digits at a wrong address make a phantom, and in a primary scan the
            // real meter is then also counted as reported or lost.
            return wire::SecondaryMask::of(m.header.idBcd, m.header.manufacturerCode, m.header.version, m.header.medium)
                           .digits == f.secondary.digits &&
                   (!f.primaryAddress || *f.primaryAddress == m.primaryAddress);
        });
        if (!real) ++t.phantom;
    }
    if (!r.complete()) ++t.incompleteRuns;
}

// The 10 in the text is the number of seeds in main and must change along with it.
void print(const char* scan, double rate, const Tally& t) {
    std::printf("%-9s faults %.2f: found %3d of %3d, phantom %d, inside a reported incomplete part %d, lost "
                "silently %d; %d of 10 runs incomplete\n",
                scan, rate, t.found, t.meters, t.phantom, t.reported, t.lost, t.incompleteRuns);
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : KELVARO_MBUS_BUS_DIR;
    for (const double rate : {0.05, 0.3}) {
        Tally primary, secondary;
        for (std::uint32_t seed = 1; seed <= 10; ++seed) {
            for (const bool isPrimary : {true, false}) {
                // Each scan loads its own bus with the same rate and seed, so nothing the primary
                // scan did to the bus carries over into the secondary one.
                auto bus = MBusBus::load(dir, BusFaults{.rate = rate, .seed = seed});
                if (!bus) {
                    std::fprintf(stderr, "%s\n", bus.error().message.c_str());
                    return 1;
                }
                SimulatedLine line(*bus);
                wire::Master master(line, {});
                wire::MasterObserver quiet;
                const wire::ScanResult r = isPrimary ? master.scanPrimary(0, 250, quiet) : master.scanSecondary(quiet);
                count(isPrimary ? primary : secondary, *bus, r, isPrimary);
            }
        }
        print("primary", rate, primary);
        print("secondary", rate, secondary);
    }
    // A full primary scan of the ten meters without faults, in both modes,
    // against the time the same scan takes where no meter answers.
    for (const bool quick : {false, true}) {
        auto bus = MBusBus::load(dir);
        if (!bus) return 1;
        SimulatedLine line(*bus);
        wire::MasterOptions options;
        options.quick = quick;
        wire::Master master(line, options);
        wire::MasterObserver quiet;
        const wire::ScanResult r = master.scanPrimary(0, 250, quiet);
        // Takes the same options and address range as the scan above; otherwise the ratio would
        // compare different work. A ratio of 1.030 means that the answering meters added 3 % to
        // the time of a silent bus.
        const double bound = seconds(wire::primaryScanSilentTime(options, 0, 250));
        std::printf("%-9s full primary scan at 2400 baud: %.1f s for %zu meters, %.3f x the %.1f s of an empty bus "
                    "(worst case %.0f s)\n",
                    quick ? "quick" : "thorough", seconds(line.elapsed()), r.meters.size(),
                    seconds(line.elapsed()) / bound, bound, seconds(wire::primaryScanBound(options, 0, 250)));
    }
    // Default options, separate from those in the loop, so these worst cases do not depend on the
    // quick setting tried last.
    wire::MasterOptions options;
    std::printf("worst cases at 2400 baud: read by primary address %.0f s, by secondary address %.0f s, "
                "secondary search %.0f s\n",
                seconds(wire::readBound(options, false)), seconds(wire::readBound(options, true)),
                seconds(wire::secondaryScanBound(options)));
    return 0;
}
