#include <fcntl.h>
#include <poll.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/mbus_wire/messages.h"
#include "core/util/serial_port_name.h"
#include "core/util/text_format.h"
#include "serial_line/serial_line.h"

namespace kelvaro::serial_line {

namespace {

using core::mbus_wire::Bytes;
using core::mbus_wire::LineParity;

core::Error systemError(const std::string& what) {
    return core::Error{what + ": " + std::strerror(errno), core::ErrorKind::Io, {}};
}

// A port that did not open: held by another program says so in a sentence
// of its own, other reasons follow the port's name.
core::Error openError(const std::string& name) {
    std::string text = core::util::serialPortRefusal(name, errno, std::strerror(errno));
    if (!text.starts_with(name)) text = name + ": " + text;
    return core::Error{std::move(text), core::ErrorKind::Io, {}};
}

speed_t speedOf(std::uint32_t baud) {
    switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

class PosixLine : public core::mbus_wire::BytePort {
public:
    PosixLine(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    // The exclusive mode stays on the tty for as long as anyone else holds
    // it open (a pseudo-terminal's other side, a modem manager): give it up
    // first, so the next program can open the port.
    ~PosixLine() override {
        (void)::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }

    core::Result<void> setLine(std::uint32_t baud, LineParity parity) override {
        const speed_t speed = speedOf(baud);
        if (speed == B0) return core::fail(core::ErrorKind::InvalidValue, "unsupported baud rate " + std::to_string(baud));
        termios t{};
        if (tcgetattr(fd_, &t) != 0) return std::unexpected(systemError(name_));
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CRTSCTS | PARENB | PARODD);
        if (parity != LineParity::None) t.c_cflag |= PARENB;
        if (parity == LineParity::Odd) t.c_cflag |= PARODD;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        if (tcsetattr(fd_, TCSANOW, &t) == 0) return {};
        // A pseudo-terminal (the simulated bus) has no parity to set.
        const core::Error refused = systemError(name_);
        t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
        if (parity != LineParity::None && tcsetattr(fd_, TCSANOW, &t) == 0) return {};
        return std::unexpected(refused);
    }

    core::Result<void> write(const Bytes& bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            if (n < 0) return std::unexpected(systemError(name_));
            done += static_cast<std::size_t>(n);
        }
        return {};
    }

    core::Result<Bytes> read(Clock::time_point deadline) override {
        while (true) {
            auto ready = waitReadable(deadline);
            if (!ready) return std::unexpected(ready.error());
            if (!*ready) return Bytes{};
            Bytes buf(512);
            const ssize_t n = ::read(fd_, buf.data(), buf.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n < 0) return std::unexpected(systemError(name_));
            // Hang-up: the converter is gone and nothing more will come.
            if (n == 0) return hungUp();
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
    }

    void flush() override { tcflush(fd_, TCIFLUSH); }

private:
    std::unexpected<core::Error> hungUp() const {
        return core::fail(core::ErrorKind::Io, core::util::formatText(core::mbus_wire::messages::kHungUp, {name_}));
    }

    // Waits until the line has input or `deadline` passes (false). The last
    // stretch is spent polling instead of sleeping: a sleeping thread resumes
    // some time after its deadline, and that delay at the end of every quiet
    // period would add to every block the boot loader link writes.
    core::Result<bool> waitReadable(Clock::time_point deadline) {
        constexpr auto kPolledFinish = std::chrono::microseconds(500);
        for (;;) {
            const auto left = deadline - Clock::now();
            const auto sleep = left > kPolledFinish ? left - kPolledFinish : Clock::duration::zero();
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sleep);
            const timespec span{static_cast<time_t>(seconds.count()),
                                static_cast<long>(std::chrono::nanoseconds(sleep - seconds).count())};
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::ppoll(&p, 1, &span, nullptr);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return std::unexpected(systemError(name_));
            if (ready > 0 && (p.revents & POLLIN)) return true;
            // A hang-up or an error without data: the line is gone.
            if (ready > 0) return hungUp();
            if (Clock::now() >= deadline) return false;
        }
    }

    int fd_;
    std::string name_;
};

}  // namespace

core::Result<std::unique_ptr<core::mbus_wire::BytePort>> openSerialLine(const std::string& name) {
    return openSerialLine(name, 2400, LineParity::Even);
}

core::Result<std::unique_ptr<core::mbus_wire::BytePort>> openSerialLine(const std::string& name, std::uint32_t baud,
                                                                         LineParity parity) {
    const std::string location = core::util::serialPortLocation(name);
    if (const auto locked = core::util::serialPortLockedText(location))
        return std::unexpected(core::Error{*locked, core::ErrorKind::Io, {}});
    const int fd = ::open(location.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(openError(location));
    if (::isatty(fd) && ::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
        const core::Error e = systemError(location);
        ::close(fd);
        return std::unexpected(e);
    }
    auto line = std::make_unique<PosixLine>(fd, location);
    if (auto set = line->setLine(baud, parity); !set) return std::unexpected(set.error());
    // A pseudo-terminal, or an adapter without modem lines, refuses DTR.
    const int dtr = TIOCM_DTR;
    (void)::ioctl(fd, TIOCMBIS, &dtr);
#ifdef __linux__
    // The thread that opens the line waits on it: its timed waits end when
    // asked, not up to 50 us later.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    return std::unique_ptr<core::mbus_wire::BytePort>(std::move(line));
}

}  // namespace kelvaro::serial_line
