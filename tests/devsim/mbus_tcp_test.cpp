// The simulated bus behind a serial-to-Ethernet converter
// (kelvaro-devsim --mbus DIR --tcp) and the master on the TCP line, on
// the loopback interface in real time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/mbus_wire/line_allowance.h"
#include "core/mbus_wire/master.h"
#include "devsim/mbus_line.h"
#include "serial_line/open_line.h"

namespace kelvaro::devsim {
namespace {

namespace wire = core::mbus_wire;
using testing::MatchesRegex;
using testing::StartsWith;

const std::filesystem::path kBus = std::filesystem::path(KELVARO_TEST_DATA_DIR) / "mbus_bus";

// The converter on 127.0.0.1 at a free port, without line-rate pacing.
struct TcpBus {
    explicit TcpBus(BusFaults faults = {}) {
        auto bus = MBusBus::load(kBus, faults);
        EXPECT_TRUE(bus) << bus.error().message;
        const MBusLineOptions options{
            .dir = kBus.string(), .pacing = false, .faults = faults, .tcp = core::util::HostPort{"127.0.0.1", 0}};
        line.emplace(std::move(*bus), options);
        auto started = line->start();
        EXPECT_TRUE(started) << started.error().message;
        if (started) name = *started;
    }
    std::optional<MBusLine> line;
    std::string name;
};

wire::MasterOptions optionsFor(const std::string& port) {
    return {.latency = wire::lineAllowance(port)};
}

// The bus answers over the network as on a serial port; a second client
// takes the converter over, and the first one's line is lost.
TEST(MbusOverTcp, TheMasterReadsAndScansThroughTheConverter) {
    TcpBus bus;
    EXPECT_THAT(bus.name, MatchesRegex("tcp://127\\.0\\.0\\.1:[1-9][0-9]*"));
    auto first = serial_line::openLine(bus.name);
    ASSERT_TRUE(first) << first.error().message;
    wire::Master master(**first, optionsFor(bus.name));
    ASSERT_TRUE(master.open());
    wire::MasterObserver observer;
    const wire::ReadResult read = master.readPrimary(10, observer);
    ASSERT_FALSE(read.error) << read.error->message;
    EXPECT_EQ(read.combined.header.id, "06855817");
    const wire::ScanResult scan = master.scanPrimary(0, 3, observer);
    EXPECT_TRUE(scan.complete());
    EXPECT_EQ(scan.meters.size(), 3u);

    auto second = serial_line::openLine(bus.name);
    ASSERT_TRUE(second) << second.error().message;
    wire::Master other(**second, optionsFor(bus.name));
    ASSERT_TRUE(other.open());
    EXPECT_FALSE(other.readPrimary(10, observer).error);
    const wire::ReadResult lost = master.readPrimary(10, observer);
    EXPECT_TRUE(lost.lineLost);
}

// --close-after: the converter closes the connection and takes no other.
TEST(MbusOverTcp, AConverterThatGoesAwayClosesTheConnection) {
    TcpBus bus(BusFaults{.closeAfter = 2});
    auto line = serial_line::openLine(bus.name);
    ASSERT_TRUE(line) << line.error().message;
    wire::Master master(**line, optionsFor(bus.name));
    ASSERT_TRUE(master.open());
    wire::MasterObserver observer;
    EXPECT_FALSE(master.readPrimary(10, observer).error);  // SND_NKE and REQ_UD2
    const wire::ReadResult r = master.readPrimary(10, observer);
    EXPECT_TRUE(r.lineLost);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->message, "the line is lost: " + bus.name + ": the converter closed the connection");
    auto again = serial_line::openLine(bus.name);
    ASSERT_FALSE(again);
    EXPECT_THAT(again.error().message, StartsWith(bus.name + ": cannot connect: "));
}

}  // namespace
}  // namespace kelvaro::devsim
