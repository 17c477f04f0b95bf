// Network port names: what "tcp://HOST:PORT" takes and refuses, and the
// master's allowance that follows from a port's kind.

#include <gtest/gtest.h>

#include "core/mbus_wire/line_allowance.h"
#include "core/util/tcp_address.h"

namespace kelvaro::core::util {
namespace {

using namespace std::chrono_literals;

// Parses a name and writes the result back, so reading and writing are checked against the same
// row.
TEST(TcpAddress, NamesHostsAndPorts) {
    struct Case {
        const char* name;
        // The host without its brackets; a zone such as %eth0 stays part of it, and upper and
        // lower case are kept.
        const char* host;
        std::uint16_t port;
        // What tcpPortName builds from the parsed parts: a lower-case scheme, no surrounding
        // spaces, brackets around an IPv6 address and no leading zeros, so :0502 comes back as
        // :502.
        const char* canonical;
    };
    const Case cases[] = {
        {"tcp://127.0.0.1:10001", "127.0.0.1", 10001, "tcp://127.0.0.1:10001"},
        {"  TCP://Gateway-3.site_a.local:1 ", "Gateway-3.site_a.local", 1, "tcp://Gateway-3.site_a.local:1"},
        {"tcp://[::1]:65535", "::1", 65535, "tcp://[::1]:65535"},
        {"tcp://[fe80::1%eth0]:502", "fe80::1%eth0", 502, "tcp://[fe80::1%eth0]:502"},
        {"tcp://[::ffff:10.0.0.1]:0502", "::ffff:10.0.0.1", 502, "tcp://[::ffff:10.0.0.1]:502"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(isTcpPortName(c.name));
        auto parsed = parseTcpPortName(c.name);
        // Has to stop here on failure, because the lines below dereference the result.
        ASSERT_TRUE(parsed) << parsed.error().message;
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
        EXPECT_EQ(tcpPortName(*parsed), c.canonical);
    }
}

TEST(TcpAddress, RefusesWhatNamesNoConverter) {
    // The reason depends on how far parsing gets. "gateway" has no colon, so its port is missing,
    // while "gateway:" has an empty port, which counts as out of range. An unclosed bracket, as in
    // [::1:80, is reported as a missing port too.
    const std::pair<const char*, const char*> cases[] = {
        {"tcp://", "the port number is missing (tcp://HOST:PORT)"},
        {"tcp://gateway", "the port number is missing (tcp://HOST:PORT)"},
        {"tcp://gateway:", "the port number is not from 1 to 65535"},
        {"tcp://gateway:0", "the port number is not from 1 to 65535"},
        {"tcp://gateway:65536", "the port number is not from 1 to 65535"},
        {"tcp://gateway:+80", "the port number is not from 1 to 65535"},
        {"tcp://gateway:80/", "the port number is not from 1 to 65535"},
        {"tcp://gateway:123456", "the port number is not from 1 to 65535"},
        {"tcp://:80", "the host is not a host name or an IP address"},
        {"tcp://gate way:80", "the host is not a host name or an IP address"},
        {"tcp://gate..way:80", "the host is not a host name or an IP address"},
        {"tcp://user@gateway:80", "the host is not a host name or an IP address"},
        {"tcp://::1:80", "an IPv6 address goes in brackets (tcp://[::1]:PORT)"},
        {"tcp://[::1]", "the port number is missing (tcp://HOST:PORT)"},
        {"tcp://[::1:80", "the port number is missing (tcp://HOST:PORT)"},
        {"tcp://[gateway]:80", "the host is not a host name or an IP address"},
        {"tcp://[]:80", "the host is not a host name or an IP address"},
        {"udp://gateway:80", "tcp://HOST:PORT expected"},
    };
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        auto parsed = parseTcpPortName(name);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().kind, ErrorKind::InvalidValue);
        // The message begins with the name as it was passed in, scheme included.
        EXPECT_EQ(parsed.error().message, std::string(name) + ": " + why);
    }
}

// A listener may ask for port 0 (the system picks one); a converter never.
TEST(TcpAddress, PortZeroOnlyForAListener) {
    // The second argument lowers the smallest accepted port from 1 to 0.
    EXPECT_EQ(parseHostPort("127.0.0.1:0", true)->port, 0);
    EXPECT_EQ(parseHostPort("127.0.0.1:0").error().message, "127.0.0.1:0: the port number is not from 1 to 65535");
    // Negative ports stay refused for a listener, and the range in the message follows the
    // argument.
    EXPECT_EQ(parseHostPort("127.0.0.1:-1", true).error().message,
              "127.0.0.1:-1: the port number is not from 0 to 65535");
}

// With the name alone, a TCP port gets 100 ms and other ports get none; a given allowance replaces
// either.
TEST(LineAllowance, FollowsThePortKindUnlessGiven) {
    using mbus_wire::lineAllowance;
    EXPECT_EQ(lineAllowance("tcp://127.0.0.1:10001"), 100ms);
    // The leading space and upper-case scheme must not hide a TCP name, or the allowance would
    // drop to 0.
    EXPECT_EQ(lineAllowance(" TCP://gateway:1"), 100ms);
    EXPECT_EQ(lineAllowance("/dev/ttyUSB0"), 0ms);
    EXPECT_EQ(lineAllowance("COM3"), 0ms);
    // An explicit zero counts as given, so it has to be told apart from a left-out argument, which
    // would yield 100 ms here.
    EXPECT_EQ(lineAllowance("tcp://127.0.0.1:10001", 0ms), 0ms);
    EXPECT_EQ(lineAllowance("/dev/ttyUSB0", 250ms), 250ms);
}

}  // namespace
}  // namespace kelvaro::core::util
