// Giving meters on the simulated bus a primary address or a baud rate, on a
// simulated clock: the refusals send nothing to the meter, a change is only
// taken as done when the meter answers at its new setting, and a failure
// says where the meter is.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/mbus_wire/meter_setup.h"
#include "devsim/mbus_bus.h"
#include "devsim/mbus_sim_line.h"

namespace fs = std::filesystem;
using namespace kelvaro::core::mbus_wire;
using kelvaro::devsim::MBusBus;
using kelvaro::devsim::SimulatedLine;
using testing::HasSubstr;

namespace {

const fs::path kBus = fs::path(KELVARO_TEST_DATA_DIR) / "mbus_bus";
const fs::path kFactory = kBus / "addresses_factory.txt";

MeterTarget primary(std::uint8_t a) { return MeterTarget{a, {}}; }
MeterTarget secondary(const char* id) { return MeterTarget{std::nullopt, *SecondaryMask::parse(id)}; }

const kelvaro::devsim::SimMeter& meter(const MBusBus& bus, const std::string& id) {
    for (const auto& m : bus.meters())
        if (m.header.id == id) return m;
    throw std::runtime_error("no meter " + id);
}

// A meter that mishandles settings: the line passes everything else to the
// bus, but a SND_UD carrying a setting is either acknowledged and dropped or
// left without an answer.
class DroppingLine : public BytePort {
public:
    DroppingLine(MBusBus& bus, bool acknowledge) : line_(bus), acknowledge_(acknowledge) {}
    kelvaro::core::Result<void> setLine(std::uint32_t baud, LineParity parity) override {
        return line_.setLine(baud, parity);
    }
    kelvaro::core::Result<void> write(const Bytes& bytes) override {
        auto f = parseWholeFrame(bytes);
        if (f && f->kind != FrameKind::Short && (f->ci == kCiDataSend || baudOfCi(f->ci) != 0)) {
            if (acknowledge_) pending_ = {kAck};
            return {};
        }
        return line_.write(bytes);
    }
    kelvaro::core::Result<Bytes> read(Clock::time_point deadline) override {
        if (pending_.empty()) return line_.read(deadline);
        return std::exchange(pending_, {});
    }
    void flush() override { line_.flush(); }
    Clock::time_point now() override { return line_.now(); }

private:
    SimulatedLine line_;
    bool acknowledge_;
    Bytes pending_;
};

}  // namespace

TEST(MeterSetup, AddressChangeIsAcknowledgedKeptAndReadBack) {
    struct Case {
        const char* what;
        fs::path addresses;
        MeterTarget target;
        const char* id;
        int to;
    };
    const Case cases[] = {
        {"by primary address", {}, primary(3), "11100091", 20},
        // All ten at 0: only a selection reaches one of them.
        {"by selection, all at address 0", kFactory, secondary("11100091"), "11100091", 1},
        {"by full secondary address", kFactory, secondary("06855817FFFFFFFF"), "06855817", 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bus = MBusBus::load(kBus, {}, 0, c.addresses);
        ASSERT_TRUE(bus.has_value()) << bus.error().message;
        SimulatedLine line(*bus);
        Master master(line, {});
        ASSERT_TRUE(master.open());
        MeterSetup setup(master);
        const SetupResult r = setup.setPrimaryAddress(c.target, c.to, false);
        EXPECT_EQ(r.outcome, SetupOutcome::Verified) << r.message;
        EXPECT_EQ(r.state, MeterState::Changed);
        EXPECT_TRUE(r.warnings.empty());
        EXPECT_EQ(r.meter.id, c.id);
        EXPECT_EQ(r.answer.header.id, c.id);
        EXPECT_FALSE(r.answer.records.empty());
        EXPECT_THAT(r.message, HasSubstr("answers at primary address " + std::to_string(c.to)));
        EXPECT_EQ(meter(*bus, c.id).primaryAddress, c.to);
        // The other meters keep their addresses.
        for (const auto& m : bus->meters()) {
            if (m.header.id != c.id) {
                EXPECT_NE(m.primaryAddress, c.to);
            }
        }
    }
}

TEST(MeterSetup, RefusalsLeaveTheMeterAlone) {
    auto bus = MBusBus::load(kBus);
    ASSERT_TRUE(bus.has_value());
    SimulatedLine line(*bus);
    Master master(line, {});
    ASSERT_TRUE(master.open());
    MeterSetup setup(master);
    for (const int reserved : {0, 251, 253, 254, 255, -1, 300}) {
        const SetupResult r = setup.setPrimaryAddress(primary(3), reserved, true);
        EXPECT_EQ(r.outcome, SetupOutcome::Refused) << reserved;
        EXPECT_THAT(r.message, HasSubstr("cannot be a meter's primary address"));
    }
    EXPECT_EQ(setup.setPrimaryAddress(primary(3), 3, false).outcome, SetupOutcome::Refused);
    EXPECT_EQ(line.requests(), 0);

    // Address 4 holds the meter 11127667: the probe finds it, nothing is sent to 3.
    const SetupResult inUse = setup.setPrimaryAddress(primary(3), 4, false);
    EXPECT_EQ(inUse.outcome, SetupOutcome::Refused);
    EXPECT_EQ(inUse.state, MeterState::Unchanged);
    EXPECT_THAT(inUse.message, HasSubstr("primary address 4 is in use: meter 11127667"));
    EXPECT_EQ(meter(*bus, "11100091").primaryAddress, 3);

    // Forced, the address is given with a warning; the two meters at 4 then
    // answer at once, so the change is not proved and the result says so.
    const SetupResult forced = setup.setPrimaryAddress(primary(3), 4, true);
    ASSERT_EQ(forced.warnings.size(), 1u);
    EXPECT_THAT(forced.warnings[0], HasSubstr("as forced"));
    EXPECT_EQ(forced.outcome, SetupOutcome::NotVerified);
    EXPECT_EQ(meter(*bus, "11100091").primaryAddress, 4);
    EXPECT_EQ(forced.state, MeterState::Unknown);
    EXPECT_THAT(forced.message, HasSubstr("several meters answer at primary address 4"));

    // Several meters at one address: none of them can be told to move.
    auto factory = MBusBus::load(kBus, {}, 0, kFactory);
    SimulatedLine factoryLine(*factory);
    Master factoryMaster(factoryLine, {});
    const SetupResult shared = MeterSetup(factoryMaster).setPrimaryAddress(primary(0), 7, false);
    EXPECT_EQ(shared.outcome, SetupOutcome::NotFound);
    EXPECT_THAT(shared.message, HasSubstr("several meters answered at once"));
    for (const auto& m : factory->meters()) EXPECT_EQ(m.primaryAddress, 0);
}

TEST(MeterSetup, AFailedChangeSaysWhereTheMeterIs) {
    struct Case {
        const char* what;
        bool acknowledge;
        bool force;
        int to;
        SetupOutcome outcome;
        const char* says;
    };
    const Case cases[] = {
        {"no 0xE5", false, false, 20, SetupOutcome::NotAcknowledged, "no 0xE5): it still answers at primary address 3"},
        {"0xE5, address kept", true, false, 20, SetupOutcome::NotVerified,
         "not read back at primary address 20 (no answer from the meter): it still answers at primary address 3"},
        // The probe's warning overridden: the meter at 4 is not the one asked to move.
        {"another meter at the new address", true, true, 4, SetupOutcome::NotVerified,
         "not read back at primary address 4 (meter 11127667 (ACW) answers there instead)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bus = MBusBus::load(kBus);
        DroppingLine line(*bus, c.acknowledge);
        Master master(line, {});
        ASSERT_TRUE(master.open());
        const SetupResult r = MeterSetup(master).setPrimaryAddress(primary(3), c.to, c.force);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.state, MeterState::Unchanged);
        EXPECT_EQ(r.meter.id, "11100091");
        EXPECT_THAT(r.message, HasSubstr(c.says));
        EXPECT_EQ(meter(*bus, "11100091").primaryAddress, 3);
    }
}

TEST(MeterSetup, BaudChangeIsReadBackAtTheNewRate) {
    // Meters that understand 2400 baud only.
    auto bus = MBusBus::load(kBus, {}, 2400);
    SimulatedLine line(*bus);
    Master master(line, {});
    ASSERT_TRUE(master.open());
    MeterSetup setup(master);
    EXPECT_EQ(setup.setBaud(primary(5), 1234).outcome, SetupOutcome::Refused);
    EXPECT_EQ(setup.setBaud(primary(5), 2400).outcome, SetupOutcome::Refused);
    EXPECT_EQ(line.requests(), 0);

    const SetupResult r = setup.setBaud(secondary("24011561"), 9600);
    EXPECT_EQ(r.outcome, SetupOutcome::Verified) << r.message;
    EXPECT_EQ(r.state, MeterState::Changed);
    EXPECT_EQ(master.options().baud, 9600u);
    EXPECT_EQ(meter(*bus, "24011561").baud, 9600u);
    // At the old rate the meter is gone; the others did not move.
    ASSERT_TRUE(master.setBaud(2400));
    MasterObserver quiet;
    const std::uint8_t at = meter(*bus, "24011561").primaryAddress;
    EXPECT_TRUE(master.readPrimary(at, quiet).frames.empty());
    EXPECT_FALSE(master.readPrimary(at == 1 ? 2 : 1, quiet).frames.empty());

    // A meter that does not take the rate is found at the old one.
    for (const bool acknowledge : {false, true}) {
        auto other = MBusBus::load(kBus, {}, 2400);
        DroppingLine dropping(*other, acknowledge);
        Master m(dropping, {});
        ASSERT_TRUE(m.open());
        const SetupResult failed = MeterSetup(m).setBaud(primary(5), 9600);
        EXPECT_EQ(failed.outcome, acknowledge ? SetupOutcome::NotVerified : SetupOutcome::NotAcknowledged);
        EXPECT_EQ(failed.state, MeterState::Unchanged);
        EXPECT_THAT(failed.message, HasSubstr("it still answers at 2400 baud"));
        EXPECT_EQ(m.options().baud, 2400u);
    }
}

TEST(MeterSetup, ConsecutiveAddressesSkipThoseInUse) {
    struct Case {
        int start;
        std::size_t count;
        std::set<int> used;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {1, 4, {}, {1, 2, 3, 4}},
        {1, 4, {2, 3, 7}, {1, 4, 5, 6}},
        {0, 2, {1}, {2, 3}},        // 0 is never given
        {248, 5, {249}, {248, 250}},  // ends at 250
    };
    for (const Case& c : cases) EXPECT_EQ(consecutiveAddresses(c.start, c.count, c.used), c.expected) << c.start;
}

TEST(MeterSetup, SecondaryAddressesAsTheUserGivesThem) {
    const std::pair<const char*, const char*> good[] = {
        {"06855817", "06855817FFFFFFFF"},
        {"06855817.KAM.08.04", "068558172C2D0804"},
        {"06855817.kam.8.4", "068558172C2D0804"},
        {"06855817.2C2D.FF.4", "068558172C2DFF04"},
        {"068558172C2D0804", "068558172C2D0804"},
    };
    for (const auto& [text, digits] : good) {
        auto mask = parseSecondaryTarget(text);
        ASSERT_TRUE(mask.has_value()) << text;
        EXPECT_EQ(mask->digits, digits);
    }
    for (const char* bad : {"", "0685581", "06855817.KAM", "06855817.KA1.08.04", "06855817.KAM.108.04",
                            "06855817.KAM.08.04.1", "0685581X.KAM.08.04", "06855817..08.04"})
        EXPECT_FALSE(parseSecondaryTarget(bad).has_value()) << bad;
}
