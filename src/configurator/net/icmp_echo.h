#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace kelvaro::configurator::net {

// One ICMP echo request and the wait for its answer.
enum class EchoStatus {
    Reply,    // an echo reply with data came back within the time-out
    NoReply,  // nothing came back within the time-out
    Failed,   // the address is not a dotted IPv4 address, or no ICMP socket could be used
};

struct EchoResult {
    EchoStatus status = EchoStatus::Failed;
    std::string error;  // why it failed, for Failed
};

// Parses a dotted IPv4 address of four decimal parts 0..255 (leading zeros
// are decimal, blanks are not accepted). Host names are not resolved: the
// echo goes to a literal address or nowhere. Returns false when the text is
// not such an address; on success *out holds the address in host order.
bool parseDottedIpv4(std::string_view text, unsigned int* out);

// Which ICMP sockets sendEcho may use on POSIX systems.
enum class EchoSockets {
    RawOrDatagram,  // the raw socket when permitted, else the datagram socket
    DatagramOnly,   // the unprivileged datagram socket, even where a raw one could be opened
};

// Sends one echo request carrying payload to address and waits up to
// timeout for the matching reply. Uses a raw ICMP socket when the process
// may open one (root or CAP_NET_RAW on Linux), otherwise the unprivileged
// datagram ICMP socket (Linux: the user's group within
// net.ipv4.ping_group_range; macOS), and on Windows the system's ICMP API.
// Blocks the calling thread.
EchoResult sendEcho(std::string_view address, std::string_view payload, std::chrono::milliseconds timeout,
                    EchoSockets sockets = EchoSockets::RawOrDatagram);

}  // namespace kelvaro::configurator::net
