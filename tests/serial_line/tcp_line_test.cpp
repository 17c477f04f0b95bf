// The TCP line against a converter played by the test on the loopback
// interface: connecting, the bytes both ways, the read deadline, flush, and
// a converter that refuses or goes away. Runs under Wine in the Windows
// check as well.

#include "serial_line/socket_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "core/mbus_wire/link_frame.h"
#include "core/mbus_wire/master.h"
#include "serial_line/open_line.h"
#include "serial_line/tcp_line.h"

namespace kelvaro::serial_line {
namespace {

using namespace std::chrono_literals;
using core::mbus_wire::Bytes;
using Clock = core::mbus_wire::BytePort::Clock;

// A converter on 127.0.0.1 at a port the system picks: takes one
// connection and plays `script` on it, then closes it.
class LoopbackPeer {
public:
    using Script = std::function<void(sockets::Socket client)>;

    LoopbackPeer() {
        EXPECT_TRUE(sockets::startUp());
        listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
        EXPECT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size), 0);
        name_ = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~LoopbackPeer() {
        if (thread_.joinable()) thread_.join();
        closeListener();
    }
    const std::string& name() const { return name_; }

    void play(Script script) {
        thread_ = std::thread([this, script = std::move(script)] {
            if (sockets::waitFor(listener_, false, 10000) != 1) return;
            const sockets::Socket client = ::accept(listener_, nullptr, nullptr);
            if (client == sockets::kNoSocket) return;
            script(client);
            sockets::closeSocket(client);
        });
    }
    void closeListener() {
        if (listener_ != sockets::kNoSocket) sockets::closeSocket(listener_);
        listener_ = sockets::kNoSocket;
    }

    // The script's side of the wire.
    static void send(sockets::Socket s, const Bytes& bytes) {
        ASSERT_EQ(sockets::sendSome(s, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    }
    static Bytes receive(sockets::Socket s, std::size_t count) {
        Bytes got(count);
        std::size_t have = 0;
        while (have < count) {
            const long n = sockets::receiveSome(s, got.data() + have, count - have);
            if (n <= 0) break;
            have += static_cast<std::size_t>(n);
        }
        got.resize(have);
        return got;
    }

private:
    sockets::Socket listener_ = sockets::kNoSocket;
    std::string name_;
    std::thread thread_;
};

// Reads until `count` bytes came or the line stays silent for a second.
Bytes readBytes(core::mbus_wire::BytePort& line, std::size_t count) {
    Bytes got;
    while (got.size() < count) {
        auto chunk = line.read(Clock::now() + 1s);
        if (!chunk || chunk->empty()) break;
        got.insert(got.end(), chunk->begin(), chunk->end());
    }
    return got;
}

TEST(TcpLine, CarriesBytesBothWaysAndFlushDropsWhatWaits) {
    LoopbackPeer peer;
    std::atomic<bool> stale{false};
    std::atomic<bool> flushed{false};
    peer.play([&](sockets::Socket client) {
        LoopbackPeer::send(client, {0x01, 0x02, 0x03});  // before any request: to be dropped
        stale = true;
        const Bytes request = LoopbackPeer::receive(client, 5);
        while (!flushed) std::this_thread::sleep_for(1ms);
        LoopbackPeer::send(client, Bytes(request.rbegin(), request.rend()));
    });
    auto line = openLine(peer.name());
    ASSERT_TRUE(line) << line.error().message;
    // The serial side is the converter's: every rate is taken.
    for (std::uint32_t baud : core::mbus_wire::kMbusBaudRates)
        EXPECT_TRUE((*line)->setLine(baud, core::mbus_wire::LineParity::Even));
    while (!stale) std::this_thread::sleep_for(1ms);
    // Loopback delivers during the peer's send: the three bytes wait here.
    std::this_thread::sleep_for(20ms);
    (*line)->flush();
    ASSERT_TRUE((*line)->write({0x10, 0x40, 0x05, 0x45, 0x16}));
    flushed = true;
    EXPECT_EQ(readBytes(**line, 5), (Bytes{0x16, 0x45, 0x05, 0x40, 0x10}));
}

// A host name is resolved (from the hosts file: no packet leaves the
// machine), and each of its addresses tried in turn.
TEST(TcpLine, ConnectsByHostName) {
    LoopbackPeer peer;
    peer.play([](sockets::Socket client) { LoopbackPeer::send(client, {0xE5}); });
    const std::string name = "tcp://localhost:" + peer.name().substr(peer.name().rfind(':') + 1);
    auto line = openLine(name);
    ASSERT_TRUE(line) << line.error().message;
    EXPECT_EQ(readBytes(**line, 1), Bytes{0xE5});
}

// Silence ends the read at its deadline, not before, with no bytes.
TEST(TcpLine, ASilentConverterEndsTheReadAtItsDeadline) {
    LoopbackPeer peer;
    std::atomic<bool> done{false};
    peer.play([&](sockets::Socket) {
        while (!done) std::this_thread::sleep_for(1ms);
    });
    auto line = openTcpLine(peer.name());
    ASSERT_TRUE(line) << line.error().message;
    for (const auto wait : {0ms, 1ms, 120ms}) {
        const Clock::time_point deadline = Clock::now() + wait;
        auto got = (*line)->read(deadline);
        ASSERT_TRUE(got) << got.error().message;
        EXPECT_TRUE(got->empty());
        EXPECT_GE(Clock::now(), deadline);
    }
    done = true;
}

// The converter closes the connection halfway through an answer: the
// master reports the line lost with the reason, not a garbled answer.
TEST(TcpLine, AConverterThatClosesMidAnswerIsALostLine) {
    LoopbackPeer peer;
    peer.play([](sockets::Socket client) {
        LoopbackPeer::receive(client, 5);                 // SND_NKE
        LoopbackPeer::send(client, {0xE5});
        LoopbackPeer::receive(client, 5);                 // REQ_UD2
        LoopbackPeer::send(client, {0x68, 0x1F, 0x1F, 0x68, 0x08, 0x05, 0x72});  // a long frame, cut off
    });
    auto line = openLine(peer.name());
    ASSERT_TRUE(line) << line.error().message;
    core::mbus_wire::Master master(**line, {.retries = 0});
    ASSERT_TRUE(master.open());
    core::mbus_wire::MasterObserver observer;
    const core::mbus_wire::ReadResult r = master.readPrimary(5, observer);
    EXPECT_TRUE(r.lineLost);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->message, "the line is lost: " + peer.name() + ": the converter closed the connection");
    // Every further use says the same, without waiting for a deadline.
    auto again = (*line)->read(Clock::now() + 10s);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, core::ErrorKind::Io);
}

// Nothing listens: the system's reason, promptly, never a hang.
TEST(TcpLine, ARefusedConnectionGivesTheSystemsReason) {
    std::string name;
    {
        LoopbackPeer closed;
        name = closed.name();
        closed.closeListener();
    }
    auto line = openTcpLine(name);
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error().kind, core::ErrorKind::Io);
    const std::string prefix = name + ": cannot connect: ";
    EXPECT_EQ(line.error().message.substr(0, prefix.size()), prefix);
    EXPECT_GT(line.error().message.size(), prefix.size());
}

// A name that is no network address is refused before any connection; a
// name without the scheme goes to the serial ports.
TEST(TcpLine, BadAddressesAreRefusedBeforeConnecting) {
    for (const char* name : {"tcp://127.0.0.1", "tcp://127.0.0.1:0", "tcp://::1:80", "tcp://host name:80"}) {
        auto line = openLine(name);
        ASSERT_FALSE(line) << name;
        EXPECT_EQ(line.error().kind, core::ErrorKind::InvalidValue) << name;
        EXPECT_EQ(line.error().message.rfind(std::string(name) + ": ", 0), 0u) << line.error().message;
    }
    auto serial = openLine("kelvaro-no-such-port-tcp");
    ASSERT_FALSE(serial);
    EXPECT_EQ(serial.error().message.find("tcp://"), std::string::npos) << serial.error().message;
}

}  // namespace
}  // namespace kelvaro::serial_line
