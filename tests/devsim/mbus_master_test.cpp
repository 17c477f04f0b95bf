// The M-Bus master against the simulated bus, in-process, on a simulated
// clock: requests and answers take their line time, silence costs its
// time-out, and no test waits real seconds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "core/mbus_wire/master.h"
#include "core/mbus_wire/network_additions.h"
#include "core/mbus_wire/network_verify.h"
#include "devsim/mbus_bus.h"
#include "devsim/mbus_sim_line.h"

namespace fs = std::filesystem;
namespace mbus = kelvaro::core::mbus;
using namespace kelvaro::core::mbus_wire;
using kelvaro::devsim::BusFaults;
using kelvaro::devsim::LinePeer;
using kelvaro::devsim::MBusBus;
using kelvaro::devsim::SimulatedLine;
using testing::HasSubstr;

namespace {

// The macro comes from the build. The directory holds the ten recorded meters whose
// identifications kTenMeters lists, so the two must change together.
const fs::path kBus = fs::path(KELVARO_TEST_DATA_DIR) / "mbus_bus";

// Stores each reported meter in the order reported, duplicates included. A test can thus see a
// meter reported twice, which the set from identifications() would hide.
struct RecordingObserver : MasterObserver {
    std::vector<FoundMeter> seen;
    int steps = 0;
    void found(const FoundMeter& m) override { seen.push_back(m); }
    void progress(int, int, const std::string&) override { ++steps; }
};

// An answer of one frame: identification, manufacturer, version and
// medium in its header, one energy record.
Bytes meterFrame(std::uint32_t idBcd, std::uint16_t manufacturer, std::uint8_t version = 1, std::uint8_t medium = 4) {
    // The header goes out low byte first, as M-Bus sends it: 0x24011561 becomes 61 15 01 24 and
    // manufacturer 0x2C2D becomes 2D 2C. After version and medium come access number 1, status 0
    // and an empty signature, then the record: DIF 0x04 (32-bit integer), VIF 0x06 (kWh), value 1.
    const Bytes data{static_cast<std::uint8_t>(idBcd), static_cast<std::uint8_t>(idBcd >> 8),
                     static_cast<std::uint8_t>(idBcd >> 16), static_cast<std::uint8_t>(idBcd >> 24),
                     static_cast<std::uint8_t>(manufacturer), static_cast<std::uint8_t>(manufacturer >> 8), version,
                     medium, 0x01, 0x00, 0x00, 0x00, 0x04, 0x06, 0x01, 0x00, 0x00, 0x00};
    // The frame's own address field is 1 whatever primary address a test later gives addMeter, so
    // the two can differ. 0x72 is the control information of a variable-data answer.
    return buildLongFrame(kRspUd, 1, 0x72, data);
}

// This is the simulated line's clock, not real time. It runs on over everything sent through one
// SimulatedLine, so a test that checks a bound must read it before the next command on that line.
std::chrono::microseconds elapsed(const SimulatedLine& line) {
    return std::chrono::duration_cast<std::chrono::microseconds>(line.elapsed());
}

// A set makes the comparison independent of the order in which a scan finds the meters, but it
// also merges duplicates; tests that care about these check the count separately.
std::set<std::string> identifications(const ScanResult& r) {
    std::set<std::string> ids;
    for (const auto& m : r.meters) ids.insert(m.header.id);
    return ids;
}

// Identifications are compared as text of eight digits, so the leading zeros of numbers such as
// 00182007 are part of them.
const std::set<std::string> kTenMeters = {"00182007", "00182008", "11100091", "11127667", "11216301",
                                          "11490378", "24011561", "24083345", "21050076", "06855817"};

}  // namespace

TEST(MbusMaster, PrimaryAndSecondaryScansFindEveryMeter) {
    // An echoing converter hands the master its own request back before the meter's answer. Both
    // kinds must give the same meters, the same request count and a time within the same limit.
    for (bool echo : {false, true}) {
        SCOPED_TRACE(echo ? "echoing converter" : "plain converter");
        auto bus = MBusBus::load(kBus);
        ASSERT_TRUE(bus.has_value()) << bus.error().message;
        SimulatedLine port(*bus, LinePeer::Meters, echo);
        Master master(port, {});
        ASSERT_TRUE(master.open().has_value());
        
        RecordingObserver primaryObserver;
        // Addresses 0 to 250 are 251, of which the ten meters leave 241 empty. An empty one costs
        // two requests, and a meter also two, one to find it and one to read it: 482 + 20 = 502
        // requests.
        const ScanResult primary = master.scanPrimary(0, 250, primaryObserver);
        // On a bus of ten meters the scan takes its empty addresses' time and little more.
        EXPECT_LE(elapsed(port), primaryScanSilentTime({}, 0, 250) * 102 / 100);
        EXPECT_EQ(identifications(primary), kTenMeters);
        EXPECT_EQ(primaryObserver.seen.size(), 10u);
        // The scan lists meters by rising address, so the first and last entry show that the ten
        // sit at addresses 1 to 10.
        EXPECT_EQ(primary.meters.front().primaryAddress, 1);
        EXPECT_EQ(primary.meters.back().primaryAddress, 10);
        // Every empty address costs its try and its one retry, nothing more.
        EXPECT_EQ(port.requests(), 241 * 2 + 10 * 2);

        // Runs on the same port and master, whose clock and request count run on; that is why the
        // primary scan's time and count are checked before it.
        RecordingObserver secondaryObserver;
        const ScanResult secondary = master.scanSecondary(secondaryObserver);
        EXPECT_EQ(identifications(secondary), kTenMeters);
        EXPECT_TRUE(secondary.complete());
        EXPECT_TRUE(primary.complete());
        // The ten meters have a primary address each, so it is the wildcard selections of the
        // secondary search that make several answer at once. A count of zero would mean the search
        // never had to split a branch.
        EXPECT_GT(bus->collisions(), 0u);
    }
}

TEST(MbusMaster, ReadOutGivesTheRecordsOfTheAnswerFile) {
    auto bus = MBusBus::load(kBus);
    ASSERT_TRUE(bus.has_value());
    SimulatedLine port(*bus, LinePeer::Meters, true);
    Master master(port, {});
    RecordingObserver observer;
    const auto kamstrup = std::find_if(bus->meters().begin(), bus->meters().end(),
                                       [](const auto& m) { return m.name == "kamstrup_multical_601"; });
    // Must stop the test here: the next step dereferences the iterator.
    ASSERT_NE(kamstrup, bus->meters().end());
    // The expected records come from decoding the recorded frame directly, without the master, so
    // the read-outs below are compared with the file and not with each other.
    const Answer expected = decodeAnswer(kamstrup->frames.front());

    const ReadResult byPrimary = master.readPrimary(10, observer);
    ASSERT_FALSE(byPrimary.error.has_value()) << byPrimary.error->message;
    EXPECT_EQ(byPrimary.combined.header.id, "06855817");
    EXPECT_EQ(byPrimary.combined.records.size(), expected.records.size());

    // The same meter as at primary address 10, now selected by its identification; both ways must
    // give the same number of records.
    const ReadResult bySecondary = master.readSecondary(*SecondaryMask::parse("06855817"), observer);
    ASSERT_FALSE(bySecondary.error.has_value()) << bySecondary.error->message;
    EXPECT_EQ(bySecondary.combined.records.size(), expected.records.size());

    // No meter of the bus has address 77, so the read ends by time-out and must say so in words
    // rather than return an empty result.
    const ReadResult nobody = master.readPrimary(77, observer);
    ASSERT_TRUE(nobody.error.has_value());
    EXPECT_EQ(nobody.error->message, "no answer from the meter");
    EXPECT_FALSE(master.readSecondary(*SecondaryMask::parse("99999999"), observer).error->message.empty());
}

// A meter that answers in two frames (DIF 0x1F: more records follow), and
// one that never stops announcing more.
TEST(MbusMaster, FollowingFramesAreReadWithTheFrameCountBitToggled) {
    // Identification 12345678, low byte first, then manufacturer 0x2C2D, version 1, medium 4,
    // access number 1, status 0 and an empty signature.
    const Bytes header{0x78, 0x56, 0x34, 0x12, 0x2D, 0x2C, 0x01, 0x04, 0x01, 0x00, 0x00, 0x00};
    // Each frame carries one record, `value` in kWh, so the tests can tell by the value which
    // frame was read. DIF 0x1F has to come last, since it stands for the end of the records.
    auto frame = [&](std::uint8_t value, bool more) {
        Bytes data = header;
        data.insert(data.end(), {0x04, 0x06, value, 0, 0, 0});
        if (more) data.push_back(0x1F);
        return buildLongFrame(kRspUd, 1, 0x72, data);
    };
    MBusBus bus;
    ASSERT_TRUE(bus.addMeter("two", 1, {frame(1, true), frame(2, false)}).has_value());
    // Five frames against a limit of four: the read-out reaches the limit before the recorded
    // frames run out and begin again, so this case is not mistaken for the cyclic one.
    ASSERT_TRUE(bus.addMeter("endless", 2, {frame(3, true), frame(4, true), frame(5, true), frame(6, true),
                                            frame(7, true)}).has_value());
    // A meter with one recorded frame that announces more starts over: the
    // read-out ends when the first frame comes again.
    ASSERT_TRUE(bus.addMeter("cyclic", 3, {frame(8, true)}).has_value());
    SimulatedLine port(bus);
    Master master(port, MasterOptions{.maxFrames = 4});
    RecordingObserver observer;

    const ReadResult two = master.readPrimary(1, observer);
    ASSERT_FALSE(two.error.has_value());
    ASSERT_EQ(two.frames.size(), 2u);
    // The records of both frames end up in one answer, in frame order. VIF 0x06 counts in kWh and
    // values are given in Wh, so the raw 1 and 2 become 1000 and 2000.
    ASSERT_EQ(two.combined.records.size(), 2u);
    EXPECT_EQ(two.combined.records[0].value, 1000.0);
    EXPECT_EQ(two.combined.records[1].value, 2000.0);
    EXPECT_FALSE(two.combined.moreRecordsFollow);

    // Reaching the limit is an error, yet the four frames read up to then stay in the result.
    const ReadResult endless = master.readPrimary(2, observer);
    ASSERT_TRUE(endless.error.has_value());
    EXPECT_THAT(endless.error->message, testing::HasSubstr("more frames than the read-out takes (4)"));
    EXPECT_EQ(endless.frames.size(), 4u);

    // A repeated first frame ends the read-out without an error and is not stored a second time.
    // The flag for more records stays set, which is how a caller can tell this from a read-out
    // that ended by itself.
    const ReadResult cyclic = master.readPrimary(3, observer);
    EXPECT_FALSE(cyclic.error.has_value());
    EXPECT_EQ(cyclic.frames.size(), 1u);
    EXPECT_TRUE(cyclic.combined.moreRecordsFollow);
}

TEST(MbusMaster, RetriesOvercomeLostAndDamagedAnswers) {
    // The fixed seed gives the same faults on every run, so a failure here can be repeated.
    auto bus = MBusBus::load(kBus, BusFaults{.rate = 0.3, .seed = 7});
    ASSERT_TRUE(bus.has_value());
    SimulatedLine port(*bus);
    // Six retries after the first try, where the default is one; with faults at a rate of 0.3 one
    // retry would often not be enough for ten meters.
    Master master(port, MasterOptions{.retries = 6});
    RecordingObserver observer;
    for (int address = 1; address <= 10; ++address) {
        const ReadResult r = master.readPrimary(static_cast<std::uint8_t>(address), observer);
        // The text after << is evaluated only when the check fails, that is when an error exists,
        // so the error is not dereferenced on a good read.
        EXPECT_FALSE(r.error.has_value()) << address << ": " << r.error->message;
        EXPECT_TRUE(r.combined.complete()) << address;
    }
}

// Answers that begin 300 ms late (a buffering converter, a peer the
// system schedules late): lost to the plain time-out, found with the
// latency allowed for, every command still within its bound.
TEST(MbusMaster, ALatencyAllowanceFindsMetersThatAnswerLate) {
    using std::chrono::milliseconds;
    auto bus = MBusBus::load(kBus);
    ASSERT_TRUE(bus.has_value());
    {
        // At 2400 baud the plain time-out is 187.5 ms, so an answer that begins after 300 ms comes
        // too late. Without this block the test could not show that the allowance is what makes
        // the difference.
        SimulatedLine line(*bus, LinePeer::Meters, true);
        line.delayAnswers(milliseconds(300));
        Master master(line, MasterOptions{.quick = true});
        RecordingObserver observer;
        EXPECT_NE(identifications(master.scanSecondary(observer)), kTenMeters);
    }
    const MasterOptions late{.quick = true, .latency = milliseconds(300)};
    for (bool secondary : {false, true}) {
        SCOPED_TRACE(secondary ? "secondary" : "primary");
        SimulatedLine line(*bus, LinePeer::Meters, true);
        line.delayAnswers(milliseconds(300));
        Master master(line, late);
        RecordingObserver observer;
        // Addresses 0 to 12 cover the ten meters at 1 to 10 plus three empty ones, which is enough
        // to test both an answer and a silence with the allowance.
        const ScanResult r = secondary ? master.scanSecondary(observer) : master.scanPrimary(0, 12, observer);
        EXPECT_EQ(identifications(r), kTenMeters);
        EXPECT_TRUE(r.complete());
        // Checked before the read below, which would add its own time to the same clock.
        EXPECT_LE(elapsed(line), secondary ? secondaryScanBound(late) : primaryScanBound(late, 0, 12));
        const ReadResult read = master.readPrimary(10, observer);
        EXPECT_FALSE(read.error.has_value());
    }
    // The allowance may be given in the options or as the separate argument; both must lead to the
    // same bound.
    EXPECT_EQ(primaryScanBound(late, 0, 12), primaryScanBound({.quick = true}, 0, 12, milliseconds(300)));
}

TEST(MbusMaster, CancelStopsAScanAtOnce) {
    auto bus = MBusBus::load(kBus);
    ASSERT_TRUE(bus.has_value());
    SimulatedLine port(*bus);
    std::atomic<bool> cancel{false};
    Master master(port, {}, &cancel);
    // Sets the flag from inside the progress call, so the cancel arrives in the middle of the scan
    // at a known step and not at a moment that depends on timing.
    struct CancelAtFive : RecordingObserver {
        std::atomic<bool>* flag = nullptr;
        void progress(int done, int, const std::string&) override {
            if (done == 5) *flag = true;
        }
    } observer;
    // Has to be set before the scan starts, because progress() writes through this pointer.
    observer.flag = &cancel;
    const ScanResult r = master.scanPrimary(0, 250, observer);
    EXPECT_TRUE(r.cancelled);
    EXPECT_LE(r.meters.size(), 5u);
    // A scan of this bus that runs to its end takes 502 requests, so fewer than 20 shows that it
    // stopped within a few addresses of the cancel.
    EXPECT_LT(port.requests(), 20);
    // The flag is still set, and the master does not clear it: a later scan with the same flag
    // ends as cancelled too.
    EXPECT_TRUE(master.scanSecondary(observer).cancelled);
}

TEST(MbusMaster, TimeOutsAndBoundsFollowTheBaudRate) {
    // The longest exchange is the request's line time, the wait for an answer and the answer's
    // line time. 5 bytes is a short frame; 261 is the longest long frame, 255 counted bytes and 6
    // around them.
    EXPECT_EQ(exchangeBound(2400, 5, 261), lineTime(2400, 5) + answerTimeout(2400) + lineTime(2400, 261));
    // The latency is added once for an exchange, not once for each direction.
    EXPECT_EQ(exchangeBound(2400, 5, 1, std::chrono::milliseconds(300)),
              lineTime(2400, 5) + answerTimeout(2400) + lineTime(2400, 1) + std::chrono::milliseconds(300));
    // An empty bus: one probe per address when quick, two otherwise.
    MasterOptions quick{.quick = true};
    // 251 addresses at 22916 + 187500 µs come to about 52.8 s for a quick scan of an empty bus,
    // and twice that with the default retry.
    EXPECT_EQ(primaryScanSilentTime(quick, 0, 250), 251 * (lineTime(2400, 5) + answerTimeout(2400)));
    EXPECT_EQ(primaryScanSilentTime({}, 0, 250), 2 * primaryScanSilentTime(quick, 0, 250));
    EXPECT_TRUE(isMbusBaudRate(300));
    EXPECT_FALSE(isMbusBaudRate(1234));
    // Trailing F digits are wildcards, and the text for the user shortens them to an ellipsis.
    EXPECT_EQ(maskText(*SecondaryMask::parse("2401FFFFFFFFFFFF")), "2401…");
    // The time-out is 330 bit times plus 50 ms: 330 / 2400 s is 137.5 ms. At 38400 baud the bit
    // times give 8593.75 µs, which is cut to whole microseconds.
    EXPECT_EQ(answerTimeout(2400), std::chrono::microseconds(137500 + 50000));
    EXPECT_EQ(answerTimeout(300), std::chrono::microseconds(1100000 + 50000));
    EXPECT_EQ(answerTimeout(38400), std::chrono::microseconds(8593 + 50000));
    // A byte takes 11 bits on the line (start, eight data, parity, stop): 5 × 11 / 2400 s is
    // 22916.6 µs, again cut and not rounded.
    EXPECT_EQ(lineTime(2400, 5), std::chrono::microseconds(22916));
    // 250 is the highest primary address a meter can have, so 251 is refused. Eight digits are
    // taken as an identification instead, filled up with F so that manufacturer, version and
    // medium match anything.
    EXPECT_EQ(parseMeterAddress("250")->primary, 250);
    EXPECT_FALSE(parseMeterAddress("251").has_value());
    EXPECT_EQ(parseMeterAddress("06855817")->secondary.digits, "06855817FFFFFFFF");
    EXPECT_FALSE(parseMeterAddress("x").has_value());
}

// Broken converters and lines: every command ends within the bound it
// states, and says that its result is not whole. The ten meters are on
// the line as well.
TEST(MbusMaster, EveryCommandEndsWithinItsBoundOnAHostileLine) {
    struct Case {
        LinePeer peer;
        const char* name;
    };
    // Each kind breaks the line in another way: answers that never end, bytes that look like an
    // acknowledgement, frames without an end, or a port that fails. A master that waited for
    // silence or for a whole frame without a deadline would hang on one of them.
    const Case cases[] = {{LinePeer::EndlessEcho, "endless echo"},
                          {LinePeer::NoiseAtLineRate, "noise at line rate"},
                          {LinePeer::NoiseFullSpeed, "noise at full speed"},
                          {LinePeer::AckEvery20ms, "0xE5 every 20 ms"},
                          {LinePeer::HalfFrame, "frames cut in half"},
                          {LinePeer::Closes, "a port that closes"}};
    const MasterOptions options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bus = MBusBus::load(kBus);
        ASSERT_TRUE(bus.has_value());
        RecordingObserver observer;
        {
            SimulatedLine line(*bus, c.peer);
            // Matters for LinePeer::Closes, which fails after this many requests. The other peers
            // keep the line open, as the error checks below require.
            line.closeAfter(100);
            Master master(line, options);
            const ScanResult r = master.scanPrimary(0, 250, observer);
            EXPECT_LE(elapsed(line), primaryScanBound(options, 0, 250));
            // Even with ten real meters on the line, a disturbed scan must not pass for a whole
            // one.
            EXPECT_FALSE(r.complete());
            if (c.peer == LinePeer::Closes) {
                ASSERT_TRUE(r.error.has_value());
                EXPECT_EQ(r.error->message, "the line is lost: simulated port: Input/output error");
            }
        }
        {
            SimulatedLine line(*bus, c.peer);
            line.closeAfter(30);
            Master master(line, options);
            const ScanResult r = master.scanSecondary(observer);
            EXPECT_LE(elapsed(line), secondaryScanBound(options));
            EXPECT_FALSE(r.complete());
            // A disturbed line leaves the scan incomplete but without an error; an error is kept
            // for a line that is gone.
            EXPECT_EQ(r.error.has_value(), c.peer == LinePeer::Closes);
        }
        // Both name the same meter: "10" is parsed as a primary address, the eight digits as a
        // secondary one.
        for (const char* address : {"10", "06855817"}) {
            SimulatedLine line(*bus, c.peer);
            Master master(line, options);
            const MeterAddress a = *parseMeterAddress(address);
            const ReadResult r =
                a.primary ? master.readPrimary(*a.primary, observer) : master.readSecondary(a.secondary, observer);
            // The second argument is true for a read by secondary address, which has its own
            // bound.
            EXPECT_LE(elapsed(line), readBound(options, !a.primary)) << address;
            ASSERT_TRUE(r.error.has_value()) << address;
            EXPECT_TRUE(r.frames.empty()) << address;
            // `lineLost` separates a port that failed, where going on is pointless, from a meter
            // that merely could not be read.
            EXPECT_EQ(r.lineLost, c.peer == LinePeer::Closes) << address;
        }
    }
}

// An address where several meters answer at once acknowledges, but gives
// no readable data: it is reported, never listed as a meter.
TEST(MbusMaster, SeveralMetersAtOneAddressAreReportedNotListed) {
    MBusBus bus(BusFaults{.seed = 3});
    // The three frames differ in the first identification byte and the checksum, so their answers
    // at address 5 cannot be taken for one meter's.
    ASSERT_TRUE(bus.addMeter("a", 5, {meterFrame(0x24011561, 0x2C2D)}).has_value());
    ASSERT_TRUE(bus.addMeter("b", 5, {meterFrame(0x24011562, 0x2C2D)}).has_value());
    ASSERT_TRUE(bus.addMeter("c", 5, {meterFrame(0x24011563, 0x2C2D)}).has_value());
    ASSERT_TRUE(bus.addMeter("alone", 6, {meterFrame(0x11111111, 0x2C2D)}).has_value());
    SimulatedLine line(bus);
    Master master(line, {});
    RecordingObserver observer;
    // Covers an empty address on each side of 5 and 6: silence at 4 and 7 is neither a meter nor a
    // problem.
    const ScanResult r = master.scanPrimary(4, 7, observer);
    ASSERT_EQ(r.meters.size(), 1u);
    EXPECT_EQ(r.meters[0].primaryAddress, 6);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].kind, ScanProblem::Kind::Unreadable);
    EXPECT_EQ(r.problems[0].primaryAddress, 5);
    EXPECT_EQ(r.problems[0].message,
              "address 5 answers but its data is garbled or collides — several meters at one address?");
    // A single unreadable address is enough to make the scan incomplete, though no error ended it.
    EXPECT_FALSE(r.complete());
    EXPECT_FALSE(r.error.has_value());
}

// Identical identification numbers: the search goes on into the
// manufacturer, version and medium until each meter answers alone.
TEST(MbusMaster, SecondarySearchSeparatesMetersWithOneIdentification) {
    MBusBus bus;
    // The first three share identification 24011561. "elv" differs in the manufacturer,
    // "kam-water" in the medium alone (7, water), which is the last field of the address, so the
    // search has to go down to its end.
    ASSERT_TRUE(bus.addMeter("kam", 1, {meterFrame(0x24011561, 0x2C2D)}).has_value());
    ASSERT_TRUE(bus.addMeter("elv", 2, {meterFrame(0x24011561, 0x1596)}).has_value());
    ASSERT_TRUE(bus.addMeter("kam-water", 3, {meterFrame(0x24011561, 0x2C2D, 1, 7)}).has_value());
    ASSERT_TRUE(bus.addMeter("other", 4, {meterFrame(0x24011562, 0x2C2D)}).has_value());
    SimulatedLine line(bus);
    Master master(line, {});
    RecordingObserver observer;
    const ScanResult r = master.scanSecondary(observer);
    std::set<std::string> found;
    // The 16 digits are identification (8), manufacturer (4), version (2) and medium (2):
    // 240115612C2D0107 is 24011561, 2C2D, 01, 07.
    for (const auto& m : r.meters) found.insert(m.secondary.digits);
    EXPECT_EQ(found, (std::set<std::string>{"240115612C2D0104", "2401156115960104", "240115612C2D0107",
                                            "240115622C2D0104"}));
    EXPECT_TRUE(r.complete());
    // Prints the text of each reported problem, since the check above would say only that the scan
    // is not complete.
    for (const auto& p : r.problems) ADD_FAILURE() << p.message;
}

// The line goes away in the middle of a scan (a converter unplugged): an
// error with the system's reason, the meters found before it kept.
TEST(MbusMaster, APortThatGoesAwayEndsTheScanWithItsReason) {
    auto bus = MBusBus::load(kBus);
    ASSERT_TRUE(bus.has_value());
    SimulatedLine line(*bus, LinePeer::Closes);
    line.closeAfter(12);  // address 0 twice, meters 1 to 5 with their read
    Master master(line, {});
    RecordingObserver observer;
    const ScanResult r = master.scanPrimary(0, 250, observer);
    ASSERT_TRUE(r.error.has_value());
    EXPECT_THAT(r.error->message, HasSubstr("Input/output error"));
    EXPECT_EQ(r.meters.size(), 5u);
    // The thirteenth request is the one that fails. It is counted, but not tried again: retries
    // are for a silent meter, not for a lost line.
    EXPECT_EQ(line.requests(), 13);
    // The loss is given once as the scan's error and does not also mark the address being tried as
    // a problem.
    EXPECT_TRUE(r.problems.empty());
}

// A lossy line: retried selections find every meter; where the line does
// not let a branch finish, the branch is reported and holds the meters
// not found.
TEST(MbusMaster, SecondarySearchOnALossyLineFindsOrReportsEveryMeter) {
    for (const double rate : {0.05, 0.3}) {
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << "faults " << rate << ", seed " << seed);
            auto bus = MBusBus::load(kBus, BusFaults{.rate = rate, .seed = seed});
            ASSERT_TRUE(bus.has_value());
            SimulatedLine line(*bus);
            Master master(line, {});
            RecordingObserver observer;
            const ScanResult r = master.scanSecondary(observer);
            // A damaged answer must be thrown away and not shown as a meter with a changed
            // identification.
            for (const auto& m : r.meters) EXPECT_TRUE(kTenMeters.contains(m.header.id)) << "phantom " << m.header.id;
            for (const auto& m : bus->meters()) {
                const bool found = std::any_of(r.meters.begin(), r.meters.end(),
                                               [&](const FoundMeter& f) { return f.header.id == m.header.id; });
                // A problem holds the mask of the branch that was not finished. The meter counts
                // as reported when that mask, wildcards included, covers its identification,
                // manufacturer, version and medium.
                const bool reported = std::any_of(r.problems.begin(), r.problems.end(), [&](const ScanProblem& p) {
                    return SecondaryMask{p.mask}.matches(m.header.idBcd, m.header.manufacturerCode, m.header.version,
                                                         m.header.medium);
                });
                EXPECT_TRUE(found || reported) << m.header.id;
                if (!found && !reported)
                    for (const auto& p : r.problems) ADD_FAILURE() << p.message;
                // At a fault rate of 0.05 the default retries must be enough to find every meter;
                // at 0.3 a report of its branch will do.
                if (rate < 0.1) {
                    EXPECT_TRUE(found) << m.header.id;
                }
            }
        }
    }
}

namespace {

// A directory of the simulated bus made by a test; removed at its end.
struct BusDir {
    fs::path path;
    // The process number in the name keeps test processes that run at once out of each other's
    // directory. Whatever an earlier run left under the same name is removed first, so the bus
    // loads just the files this test writes.
    explicit BusDir(const std::string& name) : path(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~BusDir() { fs::remove_all(path); }
    // The stream is a temporary, closed at the end of the statement, so the file is whole on disk
    // before a test calls MBusBus::load.
    void write(const std::string& file, const Bytes& frame) const { std::ofstream(path / file) << toHex(frame) << '\n'; }
    void copy(const std::string& name) const { fs::copy_file(kBus / (name + ".hex"), path / (name + ".hex")); }
};

// A frame of identification `idBcd` with one record of `dif vif value`
// and, when `more`, DIF 0x1F after it.
Bytes telegram(std::uint32_t idBcd, std::uint8_t vif, std::uint8_t value, bool more) {
    Bytes data{static_cast<std::uint8_t>(idBcd), static_cast<std::uint8_t>(idBcd >> 8),
               static_cast<std::uint8_t>(idBcd >> 16), static_cast<std::uint8_t>(idBcd >> 24), 0x2D, 0x2C, 1, 4, 1, 0, 0, 0,
               0x04, vif, value, 0, 0, 0};
    if (more) data.push_back(0x1F);
    return buildLongFrame(kRspUd, 1, 0x72, data);
}

}  // namespace

// NAME.1.hex, NAME.2.hex, …: one meter that answers in several frames,
// served in turn; the same frame count bit again repeats the last frame.
TEST(MbusMaster, AMeterOfSeveralTelegramsFromItsFiles) {
    BusDir dir("kelvaro-multi");
    dir.write("multi.1.hex", telegram(0x11223344, 0x06, 1, true));
    dir.write("multi.2.hex", telegram(0x11223344, 0x13, 2, true));
    dir.write("multi.10.hex", telegram(0x11223344, 0x5B, 30, false));  // ordered by number, not by name
    dir.write("Finder-7E.23.8.hex", telegram(0x55667788, 0x06, 4, false));  // no Finder-7E.23.1.hex: a meter of its own
    // Each line gives a meter's name and its primary address. For a meter of several files the
    // name is the part before the frame number.
    std::ofstream(dir.path / "addresses.txt") << "multi 7\nFinder-7E.23.8 8\n";
    auto bus = MBusBus::load(dir.path);
    ASSERT_TRUE(bus.has_value()) << bus.error().message;
    // Four frame files make two meters, listed by name.
    ASSERT_EQ(bus->meters().size(), 2u);
    EXPECT_EQ(bus->meters()[0].name, "Finder-7E.23.8");
    EXPECT_EQ(bus->meters()[1].name, "multi");
    EXPECT_EQ(bus->meters()[1].frames.size(), 3u);

    SimulatedLine port(*bus);
    Master master(port, {});
    RecordingObserver observer;
    const ReadResult r = master.readPrimary(7, observer);
    ASSERT_FALSE(r.error.has_value()) << r.error->message;
    EXPECT_EQ(r.frames.size(), 3u);
    ASSERT_EQ(r.combined.records.size(), 3u);
    // VIF 0x06, 0x13 and 0x5B are energy, volume and flow temperature. The third record's 30 shows
    // that the frame from multi.10.hex was read last.
    EXPECT_EQ(r.combined.records[0].unit, "Wh");
    EXPECT_EQ(r.combined.records[1].unit, "m^3");
    EXPECT_EQ(r.combined.records[2].value, 30.0);
    EXPECT_EQ(master.readPrimary(8, observer).combined.header.id, "55667788");

    // The frame count bit as a master that lost an answer sends it.
    auto valueOf = [](const Bytes& line) { return decodeAnswer(line).records.at(0).data.at(0); };
    // The read-out above left the meter at its last frame. SND_NKE resets it, so the next request
    // gives frame 1; after that a toggled bit moves on and an unchanged bit repeats. valueOf takes
    // the raw first data byte, hence 1 and not 1000.
    bus->answer(buildSndNke(7));
    EXPECT_EQ(valueOf(bus->answer(buildReqUd2(7, true))), 1);
    EXPECT_EQ(valueOf(bus->answer(buildReqUd2(7, true))), 1);  // repeated
    EXPECT_EQ(valueOf(bus->answer(buildReqUd2(7, false))), 2);
    EXPECT_EQ(valueOf(bus->answer(buildReqUd2(7, true))), 30);
}

namespace {

// The project as "Add to network" makes it from the ten meters of the bus:
// the first five by primary address, the rest by secondary address.
mbus::TMBusNetwork networkOfTheBus(MBusBus& bus) {
    mbus::TMBusNetwork network;
    network.Title = "Plant";
    auto& group = network.addGroup(3, 1);
    // Pointers are sorted, so the bus keeps its own order; they stay valid because no meter is
    // added while they are in use.
    std::vector<const kelvaro::devsim::SimMeter*> meters;
    for (const auto& m : bus.meters()) meters.push_back(&m);
    // Node i is thereby the meter at address i + 1 for the ten recorded meters. The tests that
    // change nodes by index depend on this order.
    std::sort(meters.begin(), meters.end(), [](auto* a, auto* b) { return a->primaryAddress < b->primaryAddress; });
    for (const auto* mp : meters) {
        const auto& m = *mp;
        MeterSelection meter;
        meter.byPrimary = m.primaryAddress <= 5;
        meter.primaryAddress = m.primaryAddress;
        meter.identification = m.header.id;
        meter.description = m.name;
        for (const Bytes& frame : m.frames)
            for (const Record& record : decodeAnswer(frame).records)
                if (auto p = proposeVariable(record); p.fields) meter.variables.push_back(*p.fields);
        auto node = nodeForMeter(meter);
        // A meter for which no node can be made is skipped here without a message; the tests
        // notice it by the number of nodes.
        if (node) group.addNode(std::move(*node));
    }
    return network;
}

// Keeps the count of checked nodes apart from the progress steps, because the two need not be
// equal.
struct CountingVerifyObserver : VerifyObserver {
    int checked = 0;
    int last = -1;
    int total = 0;
    void progress(int done, int all, const std::string&) override {
        last = done;
        total = all;
    }
    void nodeChecked(const NodeCheck&) override { ++checked; }
};

}  // namespace

TEST(MbusVerify, TheNetworkOfTheBusVerifiesWhole) {
    auto bus = MBusBus::load(kBus);
    ASSERT_TRUE(bus.has_value());
    const mbus::TMBusNetwork network = networkOfTheBus(*bus);
    SimulatedLine port(*bus, LinePeer::Meters, true);
    CountingVerifyObserver observer;
    const VerifyResult r = verifyNetwork(port, network, {}, observer);
    for (const NodeCheck& c : r.nodes) EXPECT_TRUE(c.ok()) << c.description << ": " << c.detail;
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.nodes.size(), 10u);
    EXPECT_TRUE(r.unexpected.empty());
    EXPECT_EQ(verifySummary(r), "10 of 10 meters answer, 0 variables not found, 0 meters on the line not in the project");
    EXPECT_EQ(observer.checked, 10);
    EXPECT_EQ(observer.last, observer.total);
    // One step more than the ten nodes, so progress ends at 11 while nodeChecked comes ten times.
    EXPECT_EQ(observer.total, 11);
}

// What the project and the line disagree on, each told apart: a meter gone
// from the line, another meter at a node's address, a variable no record
// gives, a meter the project lacks, a variable in a meter's second frame.
TEST(MbusVerify, EveryDisagreementIsReported) {
    auto bus = MBusBus::load(kBus);
    ASSERT_TRUE(bus.has_value());
    // Address 20 sorts after the ten recorded meters, so this one becomes node 10, and node 9 once
    // a node has been erased below.
    ASSERT_TRUE(bus->addMeter("multi", 20, {telegram(0x11223344, 0x06, 1, true), telegram(0x11223344, 0x13, 2, false)})
                    .has_value());
    mbus::TMBusNetwork network = networkOfTheBus(*bus);
    auto& nodes = network.groups[0]->nodes;
    ASSERT_EQ(nodes.size(), 11u);
    EXPECT_EQ(nodes[10]->variables.size(), 2u);  // one from each frame
    nodes[0]->ID = 77;                           // nobody there
    nodes[1]->Secondary_address = 99999999;      // the meter at address 2 is not this one
    nodes[2]->variables[0]->StoNumber = 4000;    // no record of that storage
    nodes[4]->ID = 254;                          // every meter answers there: never sent
    // Erased last, so that the indexes used above still hold. From here on the later nodes move up
    // by one: the node with address 254 is result 3 and "multi" is result 9.
    nodes.erase(nodes.begin() + 3);              // a meter the project lacks
    SimulatedLine port(*bus);
    VerifyObserver observer;
    const VerifyResult r = verifyNetwork(port, network, {}, observer);
    ASSERT_EQ(r.nodes.size(), 10u);
    EXPECT_EQ(r.nodes[0].status, NodeStatus::NoAnswer);
    EXPECT_EQ(r.nodes[0].detail, "no answer from the meter");
    EXPECT_EQ(r.nodes[1].status, NodeStatus::OtherMeter);
    // The result carries the header of the meter that did answer, so the user can see which one is
    // at the address.
    EXPECT_EQ(r.nodes[1].header.id, "00182008");
    // The status speaks of the meter alone: it answered as expected, and the missing record is
    // marked on the variable.
    EXPECT_EQ(r.nodes[2].status, NodeStatus::Ok);
    EXPECT_FALSE(r.nodes[2].variables[0].found);
    EXPECT_EQ(r.nodes[3].status, NodeStatus::NoAnswer);
    EXPECT_EQ(r.nodes[3].detail, "address 254 cannot be sent: the device cannot poll it");
    EXPECT_TRUE(r.nodes[9].ok());
    EXPECT_EQ(r.nodes[9].variables[1].unit, "m^3");
    // Meters whose nodes were given a wrong address or number are still on the bus but are not
    // listed; the one whose node was erased is.
    ASSERT_EQ(r.unexpected.size(), 1u);
    const auto atFour = std::find_if(bus->meters().begin(), bus->meters().end(), [](const auto& m) { return m.primaryAddress == 4; });
    EXPECT_EQ(r.unexpected[0].meter.header.id, atFour->header.id);
    EXPECT_FALSE(r.ok());
    // Of ten nodes two get no answer (0 and 3) and one is answered by another meter (1), which
    // leaves seven. Counts of one take the singular, and the last part appears only when there is
    // such a meter.
    EXPECT_EQ(verifySummary(r),
              "7 of 10 meters answer, 1 variable not found, 1 meter on the line not in the project, 1 answer as another "
              "meter");
}

TEST(MbusVerify, ALostLineOrACancelStopsTheVerify) {
    auto bus = MBusBus::load(kBus);
    ASSERT_TRUE(bus.has_value());
    const mbus::TMBusNetwork network = networkOfTheBus(*bus);
    {
        SimulatedLine port(*bus, LinePeer::Closes);
        // Eight requests cannot reach all ten nodes, so the line is lost partway through the
        // verify.
        port.closeAfter(8);
        VerifyObserver observer;
        const VerifyResult r = verifyNetwork(port, network, {}, observer);
        ASSERT_TRUE(r.error.has_value());
        EXPECT_LT(r.nodes.size(), 10u);
        EXPECT_FALSE(r.ok());
        EXPECT_THAT(verifySummary(r), HasSubstr("(stopped: the line is lost"));
    }
    // Set before the verify starts: it must look at the flag before its first request, so nothing
    // is sent and no node gets a result.
    std::atomic<bool> cancel{true};
    SimulatedLine port(*bus);
    VerifyObserver observer;
    const VerifyResult r = verifyNetwork(port, network, {}, observer, &cancel);
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.nodes.empty());
    EXPECT_EQ(port.requests(), 0);
}
