// The simulated level converter on its pseudo-terminal: what a master
// writes reaches the bus as whole frames, however the bytes arrive.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/mbus_wire/link_frame.h"
#include "devsim/mbus_bus.h"
#include "devsim/mbus_line.h"

namespace kelvaro::devsim {
namespace {

namespace wire = core::mbus_wire;

// What the port gives within `limit`; stops early once `want` bytes came.
wire::Bytes readUpTo(int fd, std::size_t want, std::chrono::milliseconds limit) {
    wire::Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        std::uint8_t chunk[64];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) got.insert(got.end(), chunk, chunk + n);
    }
    return got;
}

// A request whose bytes come in two writes is answered once whole (its
// first part is kept, not skipped as noise), and a byte that cannot start
// a frame before it is skipped.
TEST(MbusLine, ARequestArrivingInPartsIsAnsweredOnceWhole) {
    auto bus = MBusBus::load(std::filesystem::path(KELVARO_TEST_DATA_DIR) / "mbus_bus");
    ASSERT_TRUE(bus) << bus.error().message;
    MBusLineOptions options;
    options.pacing = false;
    MBusLine line(std::move(*bus), options);
    const auto path = line.start();
    ASSERT_TRUE(path) << path.error().message;
    const int fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);

    const wire::Bytes request = wire::buildSndNke(5);
    const wire::Bytes first{0x00, request[0], request[1]};
    const wire::Bytes rest(request.begin() + 2, request.end());
    ASSERT_EQ(::write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    // Long enough for the line to take the first part on its own, well
    // short of the time after which it drops an unfinished request.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(readUpTo(fd, 1, std::chrono::milliseconds(0)).empty());
    ASSERT_EQ(::write(fd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));

    EXPECT_EQ(readUpTo(fd, 1, std::chrono::seconds(10)), wire::Bytes{wire::kAck});
    EXPECT_EQ(line.requests(), 1u);
    ::close(fd);
}

}  // namespace
}  // namespace kelvaro::devsim
