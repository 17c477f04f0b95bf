#include "devsim/mbus_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/util/int_parse.h"

namespace kelvaro::devsim {

namespace wire = core::mbus_wire;
using Clock = std::chrono::steady_clock;

namespace {

// An incomplete request that gets no further characters for this long is dropped.
constexpr auto kStaleInput = std::chrono::milliseconds(500);

constexpr std::pair<speed_t, std::uint32_t> kSpeeds[] = {{B300, 300},     {B600, 600},     {B1200, 1200},
                                                         {B2400, 2400},   {B4800, 4800},   {B9600, 9600},
                                                         {B19200, 19200}, {B38400, 38400}};

Clock::duration charTime(std::uint32_t baud) { return std::chrono::microseconds(11'000'000LL / baud); }

}  // namespace

MBusLine::MBusLine(MBusBus bus, MBusLineOptions options) : bus_(std::move(bus)), options_(std::move(options)) {}

MBusLine::~MBusLine() { stop(); }

core::Result<std::string> MBusLine::start() {
    auto name = options_.tcp ? tcp_.open(*options_.tcp) : openPseudoTerminal();
    if (!name) return name;
    stop_ = false;
    thread_ = std::thread([this] { run(); });
    return name;
}

core::Result<std::string> MBusLine::openPseudoTerminal() {
    // The pair starts at the meters' rate: a master that cannot set the
    // rate of a pseudo-terminal (Wine's serial port) still finds them.
    std::optional<speed_t> speed;
    for (const auto& [candidate, baud] : kSpeeds)
        if (baud == options_.baud) speed = candidate;
    return pty_.open(speed, false);
}

void MBusLine::stop() {
    stop_ = true;
    pty_.wake();
    if (thread_.joinable()) thread_.join();
    pty_.close();
    tcp_.close();
}

ssize_t MBusLine::receive(std::uint8_t* buffer, std::size_t size) {
    if (options_.tcp) return tcp_.receive(buffer, size, std::chrono::milliseconds(200));
    pollfd fds[2] = {{pty_.master(), POLLIN, 0}, {pty_.wakeFd(), POLLIN, 0}};
    if (::poll(fds, 2, 200) <= 0 || !(fds[0].revents & POLLIN)) return -1;
    const ssize_t n = ::read(pty_.master(), buffer, size);
    return n > 0 ? n : -1;
}

void MBusLine::goAway() {
    if (options_.tcp) tcp_.close();  // the connection closes, and no other comes
    else pty_.hangUp();              // the port hangs up
}

void MBusLine::run() {
    Clock::time_point lastArrival{};
    std::uint8_t chunk[1024];
    while (!stop_) {
        const ssize_t n = receive(chunk, sizeof chunk);
        if (stop_) return;
        if (n <= 0) {
            if (n == 0 || (!input_.empty() && Clock::now() - lastArrival > kStaleInput)) input_.clear();
            continue;
        }
        if (options_.faults.closeAfter > 0 && requests_ >= static_cast<std::uint64_t>(options_.faults.closeAfter)) {
            goAway();
            return;
        }
        lastArrival = Clock::now();
        input_.insert(input_.end(), chunk, chunk + n);
        // Take every whole frame; skip bytes that cannot begin one.
        while (!input_.empty()) {
            auto frame = wire::parseFrame(input_);
            if (frame) {
                const Bytes request(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(frame->size));
                input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(frame->size));
                handle(request);
            } else if (frame.error().kind == core::ErrorKind::CutShort) {
                break;  // the rest of the frame is still on its way
            } else {
                input_.erase(input_.begin());
            }
        }
    }
}

// The rate the master set on its side of the pair (one set of terminal
// settings serves both sides); the meters' rate when it cannot be read and
// behind a network converter.
std::uint32_t MBusLine::lineBaud() const {
    if (options_.tcp) return options_.baud;
    termios t{};
    if (::tcgetattr(pty_.master(), &t) != 0) return options_.baud;
    for (const auto& [speed, baud] : kSpeeds)
        if (cfgetospeed(&t) == speed) return baud;
    return options_.baud;
}

void MBusLine::handle(const Bytes& request) {
    ++requests_;
    const std::uint32_t baud = lineBaud();
    const std::uint64_t before = bus_.collisions();
    const Bytes answer = bus_.answer(request, baud);
    collisions_ += bus_.collisions() - before;
    // The request takes its line time (its echo, when the converter sends
    // one, comes back meanwhile); a meter answers after 11 to 330 bit
    // times, this one after 33.
    if (options_.echo) send(request, baud);
    else if (options_.pacing) std::this_thread::sleep_for(static_cast<long>(request.size()) * charTime(baud));
    if (options_.pacing && !answer.empty()) std::this_thread::sleep_for(3 * charTime(baud));
    send(answer, baud);
}

void MBusLine::send(const Bytes& bytes, std::uint32_t baud) {
    auto next = Clock::now();
    for (std::size_t i = 0; i < bytes.size();) {
        // At line rate one character at a time; without pacing all at once.
        const std::size_t count = options_.pacing ? 1 : bytes.size();
        if (options_.pacing) std::this_thread::sleep_until(next);
        const ssize_t n = options_.tcp ? tcp_.send(bytes.data() + i, count) : ::write(pty_.master(), bytes.data() + i, count);
        if (n < 0 && (options_.tcp || (errno != EAGAIN && errno != EINTR))) return;
        if (n > 0) i += static_cast<std::size_t>(n);
        next += charTime(baud);
    }
}

}  // namespace kelvaro::devsim
