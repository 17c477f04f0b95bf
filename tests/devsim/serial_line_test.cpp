// The link's Qt serial port on the kind of line the simulated boot loader
// offers: a pseudo-terminal, driven here byte by byte from its master side.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "link/serial_port.h"

namespace kelvaro::link {
namespace {

using namespace std::chrono_literals;

class SerialLineOnPty : public ::testing::Test {
protected:
    // Qt's port wants an event dispatcher on its thread, as the link's
    // worker has.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_devsim_serial_line";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    static inline QCoreApplication* app_ = nullptr;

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
        port_ = makeQtSerialPort();
        auto opened = port_->open(path_);
        ASSERT_TRUE(opened) << opened.error().message;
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
    std::unique_ptr<SerialPort> port_;
};

// Bytes that came in after the caller last counted are new to the caller,
// even when the driver had them before the wait began: the end of a reply
// must not be held back until the wait's time-out.
TEST_F(SerialLineOnPty, BytesArrivedBeforeTheWaitEndItAtOnce) {
    arrive("0123");
    ASSERT_EQ(port_->bytesWaiting(), 4);
    arrive("45");
    auto arrived = port_->waitForInput(10s);
    ASSERT_TRUE(arrived) << arrived.error().message;
    EXPECT_TRUE(*arrived);
    EXPECT_EQ(port_->bytesWaiting(), 6);

    // Nothing new: the wait ends on its time-out, and what waits stays.
    arrived = port_->waitForInput(20ms);
    ASSERT_TRUE(arrived);
    EXPECT_FALSE(*arrived);
    auto text = port_->read(256);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "012345");
}

// The far side going away ends a wait with an error instead of letting it
// run to its time-out as if the line were only quiet.
TEST_F(SerialLineOnPty, HangUpDuringAWaitIsAnError) {
    ::close(watch_);
    watch_ = -1;
    ::close(master_);
    master_ = -1;
    EXPECT_FALSE(port_->waitForInput(10s));
}

}  // namespace
}  // namespace kelvaro::link
