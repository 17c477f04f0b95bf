// Winsock's headers go before anything that may bring in windows.h.
#include "serial_line/socket_system.h"

#include <algorithm>
#include <cstdio>
#include <expected>

#include "core/util/port_messages.h"
#include "core/util/tcp_address.h"
#include "core/util/text_format.h"
#include "serial_line/tcp_line.h"

namespace kelvaro::serial_line {

namespace {

using core::mbus_wire::Bytes;
using core::mbus_wire::LineParity;
using Clock = core::mbus_wire::BytePort::Clock;
using core::util::formatText;
namespace msg = core::messages;

// A converter that takes no byte of a request for this long is stuck.
constexpr std::chrono::milliseconds kSendStall{5000};
// connectOne's error when the time is up (system error codes are positive).
constexpr int kTimedOut = -1;

// Rounds up, so 0.3 ms left waits 1 ms rather than spinning on zero waits until the time comes. A
// moment already past gives 0, and the cap of 1 << 30 ms (about 12 days) keeps a far deadline
// within int.
int millisecondsUntil(Clock::time_point t) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// %g drops trailing zeros: 5000 ms reads "5", 1500 ms reads "1.5".
std::string secondsText(std::chrono::milliseconds t) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(t.count()) / 1000.0);
    return text;
}

std::unexpected<core::Error> ioFailure(std::string text) { return core::fail(core::ErrorKind::Io, std::move(text)); }

// Owns a connected socket that must already be non-blocking: write, read and flush all count on a
// call that cannot proceed returning at once with a would-block code. Copying is disabled because
// two objects would close the same handle.
class TcpLine final : public core::mbus_wire::BytePort {
public:
    TcpLine(sockets::Socket s, std::string name) : s_(s), name_(std::move(name)) {}
    ~TcpLine() override { sockets::closeSocket(s_); }
    TcpLine(const TcpLine&) = delete;
    TcpLine& operator=(const TcpLine&) = delete;

    // The converter's serial side is set on the converter; the master
    // keeps the rate for its time-outs.
    core::Result<void> setLine(std::uint32_t, LineParity) override { return {}; }

    core::Result<void> write(const Bytes& bytes) override {
        std::size_t done = 0;
        // The limit is on silence, not on the whole write: each accepted piece starts it anew, so
        // a slow converter that keeps taking bytes is never cut off.
        Clock::time_point stall = Clock::now() + kSendStall;
        while (done < bytes.size()) {
            // The socket may take only part of the data; the next round continues from done. An
            // empty request returns success without sending.
            const long n = sockets::sendSome(s_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                stall = Clock::now() + kSendStall;
                continue;
            }
            const int code = sockets::lastError();
            if (sockets::interrupted(code)) continue;
            if (!sockets::wouldBlock(code)) return ioFailure(systemText(code));
            if (Clock::now() >= stall) return ioFailure(formatText(msg::kTcpSendStalled, {name_, secondsText(kSendStall)}));
            // The result can be ignored: whether the wait ended by room, time or error, the next
            // send shows what holds.
            sockets::waitFor(s_, true, millisecondsUntil(stall));
        }
        return {};
    }

    // Receives before looking at the deadline, so bytes that have already arrived are returned
    // even when the deadline is past. An empty result means the time ran out; a closed connection
    // is an error instead.
    core::Result<Bytes> read(Clock::time_point deadline) override {
        while (true) {
            Bytes buf(512);
            const long n = sockets::receiveSome(s_, buf.data(), buf.size());
            if (n > 0) {
                buf.resize(static_cast<std::size_t>(n));
                return buf;
            }
            // The converter hung up: nothing more will come.
            if (n == 0) return ioFailure(formatText(msg::kTcpClosed, {name_}));
            int code = sockets::lastError();
            if (sockets::interrupted(code)) continue;
            if (!sockets::wouldBlock(code)) return ioFailure(systemText(code));
            if (Clock::now() >= deadline) return Bytes{};
            // A wait that runs out also goes round again, which gives one last receive before the
            // empty result. An interrupted wait is simply repeated with the time still left.
            if (sockets::waitFor(s_, false, millisecondsUntil(deadline)) < 0 &&
                !sockets::interrupted(code = sockets::lastError()))
                return ioFailure(systemText(code));
        }
    }

    // Drops what has arrived so far, 512 bytes at a time, and stops when nothing is waiting. A
    // closed connection ends the loop too, and the next read reports it.
    void flush() override {
        std::uint8_t buf[512];
        while (sockets::receiveSome(s_, buf, sizeof buf) > 0) {
        }
    }

private:
    std::string systemText(int code) const { return name_ + ": " + sockets::errorText(code); }

    sockets::Socket s_;
    std::string name_;
};

// One address: the socket connected, without delay on small segments, or
// the system's error code (kTimedOut when the deadline passed).
std::expected<sockets::Socket, int> connectOne(const addrinfo& a, Clock::time_point deadline) {
    const sockets::Socket s = ::socket(a.ai_family, a.ai_socktype, a.ai_protocol);
    if (s == sockets::kNoSocket) return std::unexpected(sockets::lastError());
    // The code is passed in as a value, so it is fetched before closing the socket can overwrite
    // the last error.
    const auto failWith = [s](int code) {
        sockets::closeSocket(s);
        return std::unexpected(code);
    };
    // Must come before connect, which would otherwise block for as long as the system likes,
    // whatever the deadline.
    if (!sockets::setNonBlocking(s)) return failWith(sockets::lastError());
    if (::connect(s, a.ai_addr, static_cast<socklen_t>(a.ai_addrlen)) != 0) {
        const int code = sockets::lastError();
        if (!sockets::wouldBlock(code)) return failWith(code);
        const int ready = sockets::waitFor(s, true, millisecondsUntil(deadline));
        if (ready <= 0) return failWith(ready == 0 ? kTimedOut : sockets::lastError());
        // Ready for writing only means that the attempt is over. SO_ERROR tells how it ended: 0
        // for connected, otherwise the reason, such as a refused connection.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
            return failWith(sockets::lastError());
        if (error != 0) return failWith(error);
    }
    // Requests are a few bytes each: send them at once.
    const int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    // From here the caller owns the socket and has to close it.
    return s;
}

}  // namespace

core::Result<std::unique_ptr<core::mbus_wire::BytePort>> openTcpLine(const std::string& name,
                                                                     std::chrono::milliseconds connectTimeout) {
    auto address = core::util::parseTcpPortName(name);
    if (!address) return std::unexpected(address.error());
    const std::string shown = core::util::tcpPortName(*address);
    // Has to precede getaddrinfo, which is itself a Winsock call on Windows.
    if (!sockets::startUp())
        return ioFailure(formatText(msg::kTcpCannotConnect, {shown, sockets::errorText(sockets::lastError())}));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(address->host.c_str(), std::to_string(address->port).c_str(), &hints, &found); rc != 0)
        return ioFailure(formatText(msg::kTcpHostNotFound, {shown, address->host, sockets::resolveErrorText(rc)}));
    // Frees the address list on every return below; the loop only borrows its entries.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    // One deadline serves all addresses, counted from after the name lookup. With 5 s allowed, a
    // first address that refuses after 2 s leaves 3 s for the rest.
    const Clock::time_point deadline = Clock::now() + connectTimeout;
    int error = 0;
    // Addresses are tried in the resolver's order until one connects. A time-out ends the loop, as
    // no time is left for the others; otherwise the error reported is that of the last address
    // tried.
    for (const addrinfo* a = found; a != nullptr && error != kTimedOut; a = a->ai_next) {
        auto s = connectOne(*a, deadline);
        if (s) return std::make_unique<TcpLine>(*s, shown);
        error = s.error();
    }
    if (error == kTimedOut) return ioFailure(formatText(msg::kTcpConnectTimedOut, {shown, secondsText(connectTimeout)}));
    return ioFailure(formatText(msg::kTcpCannotConnect, {shown, sockets::errorText(error)}));
}

}  // namespace kelvaro::serial_line
