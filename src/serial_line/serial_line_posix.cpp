#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    default: return B0;
    }
}

class PosixLine : public core::mbus_wire::BytePort {
public:
    PosixLine(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    ~PosixLine() override { ::close(fd_); }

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
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, left > 0 ? static_cast<int>(left) + 1 : 0);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return std::unexpected(systemError(name_));
            if (ready == 0) {
                if (Clock::now() >= deadline) return Bytes{};
                continue;
            }
            Bytes buf(512);
            const ssize_t n = ::read(fd_, buf.data(), buf.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n < 0) return std::unexpected(systemError(name_));
            // Hang-up: the converter is gone and nothing more will come.
            if (n == 0)
                return core::fail(core::ErrorKind::Io,
                                  core::util::formatText(core::mbus_wire::messages::kHungUp, {name_}));
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
    }

    void flush() override { tcflush(fd_, TCIFLUSH); }

private:
    int fd_;
    std::string name_;
};

}  // namespace

core::Result<std::unique_ptr<core::mbus_wire::BytePort>> openSerialLine(const std::string& name) {
    if (const auto locked = core::util::serialPortLockedText(name))
        return std::unexpected(core::Error{*locked, core::ErrorKind::Io, {}});
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(openError(name));
    if (::isatty(fd) && ::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
        const core::Error e = systemError(name);
        ::close(fd);
        return std::unexpected(e);
    }
    auto line = std::make_unique<PosixLine>(fd, name);
    if (auto set = line->setLine(2400, LineParity::Even); !set) return std::unexpected(set.error());
    return std::unique_ptr<core::mbus_wire::BytePort>(std::move(line));
}

}  // namespace kelvaro::serial_line
