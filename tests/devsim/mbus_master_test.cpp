// The M-Bus master against the simulated bus, in-process: a port that hands
// each request to the bus and gives back what the line carries, at once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/mbus_wire/master.h"
#include "devsim/mbus_bus.h"

namespace fs = std::filesystem;
using namespace kelvaro::core::mbus_wire;
using kelvaro::devsim::BusFaults;
using kelvaro::devsim::MBusBus;

namespace {

const fs::path kBus = fs::path(KELVARO_TEST_DATA_DIR) / "mbus_bus";

class BusPort : public BytePort {
public:
    explicit BusPort(MBusBus& bus, bool echo = false) : bus_(bus), echo_(echo) {}
    kelvaro::core::Result<void> setLine(std::uint32_t baud, LineParity) override {
        baud_ = baud;
        return {};
    }
    kelvaro::core::Result<void> write(const Bytes& bytes) override {
        ++requests;
        if (echo_) pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        const Bytes answer = bus_.answer(bytes);
        pending_.insert(pending_.end(), answer.begin(), answer.end());
        return {};
    }
    kelvaro::core::Result<Bytes> read(Clock::time_point) override {
        // Everything at once; nothing more means the deadline has passed.
        Bytes out;
        out.swap(pending_);
        return out;
    }
    void flush() override { pending_.clear(); }
    int requests = 0;
    std::uint32_t baud_ = 0;

private:
    MBusBus& bus_;
    bool echo_;
    Bytes pending_;
};

struct RecordingObserver : MasterObserver {
    std::vector<FoundMeter> seen;
    int steps = 0;
    void found(const FoundMeter& m) override { seen.push_back(m); }
    void progress(int, int, const std::string&) override { ++steps; }
};

std::set<std::string> identifications(const ScanResult& r) {
    std::set<std::string> ids;
    for (const auto& m : r.meters) ids.insert(m.header.id);
    return ids;
}

const std::set<std::string> kTenMeters = {"00182007", "00182008", "11100091", "11127667", "11216301",
                                          "11490378", "24011561", "24083345", "21050076", "06855817"};

}  // namespace

TEST(MbusMaster, PrimaryAndSecondaryScansFindEveryMeter) {
    for (bool echo : {false, true}) {
        SCOPED_TRACE(echo ? "echoing converter" : "plain converter");
        auto bus = MBusBus::load(kBus);
        ASSERT_TRUE(bus.has_value()) << bus.error().message;
        BusPort port(*bus, echo);
        Master master(port, {});
        ASSERT_TRUE(master.open().has_value());
        EXPECT_EQ(port.baud_, 2400u);

        RecordingObserver primaryObserver;
        const ScanResult primary = master.scanPrimary(0, 250, primaryObserver);
        EXPECT_EQ(identifications(primary), kTenMeters);
        EXPECT_EQ(primaryObserver.seen.size(), 10u);
        EXPECT_EQ(primary.meters.front().primaryAddress, 1);
        EXPECT_EQ(primary.meters.back().primaryAddress, 10);
        // Every empty address costs its try and its one retry, nothing more.
        EXPECT_EQ(port.requests, 241 * 2 + 10 * 2);

        RecordingObserver secondaryObserver;
        const ScanResult secondary = master.scanSecondary(secondaryObserver);
        EXPECT_EQ(identifications(secondary), kTenMeters);
        EXPECT_TRUE(secondary.unresolved.empty());
        EXPECT_GT(bus->collisions(), 0u);
    }
}

TEST(MbusMaster, ReadOutGivesTheRecordsOfTheAnswerFile) {
    auto bus = MBusBus::load(kBus);
    ASSERT_TRUE(bus.has_value());
    BusPort port(*bus, true);
    Master master(port, {});
    RecordingObserver observer;
    const auto kamstrup = std::find_if(bus->meters().begin(), bus->meters().end(),
                                       [](const auto& m) { return m.name == "kamstrup_multical_601"; });
    ASSERT_NE(kamstrup, bus->meters().end());
    const Answer expected = decodeAnswer(kamstrup->frames.front());

    const ReadResult byPrimary = master.readPrimary(10, observer);
    ASSERT_FALSE(byPrimary.error.has_value()) << byPrimary.error->message;
    EXPECT_EQ(byPrimary.combined.header.id, "06855817");
    EXPECT_EQ(byPrimary.combined.records.size(), expected.records.size());

    const ReadResult bySecondary = master.readSecondary(*SecondaryMask::parse("06855817"), observer);
    ASSERT_FALSE(bySecondary.error.has_value()) << bySecondary.error->message;
    EXPECT_EQ(bySecondary.combined.records.size(), expected.records.size());

    const ReadResult nobody = master.readPrimary(77, observer);
    ASSERT_TRUE(nobody.error.has_value());
    EXPECT_EQ(nobody.error->message, "no answer from the meter");
    EXPECT_FALSE(master.readSecondary(*SecondaryMask::parse("99999999"), observer).error->message.empty());
}

// A meter that answers in two frames (DIF 0x1F: more records follow), and
// one that never stops announcing more.
TEST(MbusMaster, FollowingFramesAreReadWithTheFrameCountBitToggled) {
    const Bytes header{0x78, 0x56, 0x34, 0x12, 0x2D, 0x2C, 0x01, 0x04, 0x01, 0x00, 0x00, 0x00};
    auto frame = [&](std::uint8_t value, bool more) {
        Bytes data = header;
        data.insert(data.end(), {0x04, 0x06, value, 0, 0, 0});
        if (more) data.push_back(0x1F);
        return buildLongFrame(kRspUd, 1, 0x72, data);
    };
    MBusBus bus;
    ASSERT_TRUE(bus.addMeter("two", 1, {frame(1, true), frame(2, false)}).has_value());
    ASSERT_TRUE(bus.addMeter("endless", 2, {frame(3, true), frame(4, true), frame(5, true), frame(6, true),
                                            frame(7, true)}).has_value());
    // A meter with one recorded frame that announces more starts over: the
    // read-out ends when the first frame comes again.
    ASSERT_TRUE(bus.addMeter("cyclic", 3, {frame(8, true)}).has_value());
    BusPort port(bus);
    Master master(port, MasterOptions{.maxFrames = 4});
    RecordingObserver observer;

    const ReadResult two = master.readPrimary(1, observer);
    ASSERT_FALSE(two.error.has_value());
    ASSERT_EQ(two.frames.size(), 2u);
    ASSERT_EQ(two.combined.records.size(), 2u);
    EXPECT_EQ(two.combined.records[0].value, 1000.0);
    EXPECT_EQ(two.combined.records[1].value, 2000.0);
    EXPECT_FALSE(two.combined.moreRecordsFollow);

    const ReadResult endless = master.readPrimary(2, observer);
    ASSERT_TRUE(endless.error.has_value());
    EXPECT_THAT(endless.error->message, testing::HasSubstr("more frames than the read-out takes (4)"));
    EXPECT_EQ(endless.frames.size(), 4u);

    const ReadResult cyclic = master.readPrimary(3, observer);
    EXPECT_FALSE(cyclic.error.has_value());
    EXPECT_EQ(cyclic.frames.size(), 1u);
    EXPECT_TRUE(cyclic.combined.moreRecordsFollow);
}

TEST(MbusMaster, RetriesOvercomeLostAndDamagedAnswers) {
    auto bus = MBusBus::load(kBus, BusFaults{.rate = 0.3, .seed = 7});
    ASSERT_TRUE(bus.has_value());
    BusPort port(*bus);
    Master master(port, MasterOptions{.retries = 6});
    RecordingObserver observer;
    for (int address = 1; address <= 10; ++address) {
        const ReadResult r = master.readPrimary(static_cast<std::uint8_t>(address), observer);
        EXPECT_FALSE(r.error.has_value()) << address << ": " << r.error->message;
        EXPECT_TRUE(r.combined.complete()) << address;
    }
}

TEST(MbusMaster, CancelStopsAScanAtOnce) {
    auto bus = MBusBus::load(kBus);
    ASSERT_TRUE(bus.has_value());
    BusPort port(*bus);
    std::atomic<bool> cancel{false};
    Master master(port, {}, &cancel);
    struct CancelAtFive : RecordingObserver {
        std::atomic<bool>* flag = nullptr;
        void progress(int done, int, const std::string&) override {
            if (done == 5) *flag = true;
        }
    } observer;
    observer.flag = &cancel;
    const ScanResult r = master.scanPrimary(0, 250, observer);
    EXPECT_TRUE(r.cancelled);
    EXPECT_LE(r.meters.size(), 5u);
    EXPECT_LT(port.requests, 20);
    EXPECT_TRUE(master.scanSecondary(observer).cancelled);
}

TEST(MbusMaster, TimeOutsFollowTheBaudRate) {
    EXPECT_EQ(answerTimeout(2400), std::chrono::microseconds(137500 + 50000));
    EXPECT_EQ(answerTimeout(300), std::chrono::microseconds(1100000 + 50000));
    EXPECT_EQ(answerTimeout(38400), std::chrono::microseconds(8593 + 50000));
    EXPECT_EQ(lineTime(2400, 5), std::chrono::microseconds(22916));
    EXPECT_EQ(parseMeterAddress("250")->primary, 250);
    EXPECT_FALSE(parseMeterAddress("251").has_value());
    EXPECT_EQ(parseMeterAddress("06855817")->secondary.digits, "06855817FFFFFFFF");
    EXPECT_FALSE(parseMeterAddress("x").has_value());
}
