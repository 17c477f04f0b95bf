// The serial line as the boot loader link opens it, on the kind of line the
// simulated boot loader offers: a pseudo-terminal, driven here byte by byte
// from its master side.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "link/arm_usb.h"
#include "link/messages.h"

namespace kelvaro::link {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string text(const core::mbus_wire::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

class SerialLineOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        path_ = ::ptsname(master_);
        // A second handle on the line shows when bytes have reached the
        // driver, without taking them.
        watch_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(watch_, 0);
        auto opened = openBootLoaderPort(path_);
        ASSERT_TRUE(opened) << opened.error().message;
        port_ = std::move(*opened);
    }
    void TearDown() override {
        port_.reset();
        if (watch_ >= 0) ::close(watch_);
        if (master_ >= 0) ::close(master_);
    }

    // Sends from the far side and returns once the bytes wait in the driver.
    void arrive(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        pollfd in{watch_, POLLIN, 0};
        ASSERT_EQ(::poll(&in, 1, 5000), 1);
    }

    int master_ = -1;
    int watch_ = -1;
    std::string path_;
    std::unique_ptr<core::mbus_wire::BytePort> port_;
};

// Bytes already in the driver end a read at once, however far its deadline:
// the end of a reply must not be held back until the wait's time-out. With
// nothing there the read ends at its deadline, empty.
TEST_F(SerialLineOnPty, BytesThereEndAReadAtOnceAndSilenceEndsItOnTime) {
    arrive("012345");
    const auto start = Clock::now();
    auto got = port_->read(start + 10s);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(text(*got), "012345");
    EXPECT_LT(Clock::now() - start, 5s);

    got = port_->read(Clock::now() + 20ms);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->empty());
}

// The far side going away ends a wait with an error instead of letting it
// run to its time-out as if the line were only quiet.
TEST_F(SerialLineOnPty, HangUpDuringAWaitIsAnError) {
    ::close(watch_);
    watch_ = -1;
    ::close(master_);
    master_ = -1;
    EXPECT_FALSE(port_->read(Clock::now() + 10s));
}

// A port that does not open is refused in the link's sentence with the
// reason; one the link holds is refused to a second open as in use (the
// system lets root through an exclusive open, so that half needs a user).
TEST_F(SerialLineOnPty, RefusedOpensSayWhy) {
    auto missing = openBootLoaderPort("/dev/kelvaro-no-such-port");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message.rfind(std::string(kOpenError) + "/dev/kelvaro-no-such-port (", 0), 0u)
        << missing.error().message;

    if (::geteuid() == 0) GTEST_SKIP() << "root opens an exclusive port all the same";
    auto second = openBootLoaderPort(path_);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message.rfind(std::string(kOpenError) + path_ + " (", 0), 0u) << second.error().message;
    EXPECT_NE(second.error().message.find("in use"), std::string::npos) << second.error().message;
}

}  // namespace
}  // namespace kelvaro::link
