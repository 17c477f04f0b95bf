/*
 * Sends one ICMP echo request to a literal IPv4 address and tells whether a matching reply with
 * data came back in time. On Windows the system's ICMP API does the whole exchange. Elsewhere
 * sendEcho() opens the socket, echoRequest() builds the packet, and waitForReply() reads packets
 * until replyStatus() recognises the answer or the deadline passes. A SentEcho carries what was
 * sent from the one step to the other, and the sequence counter is the only state that outlives a
 * call.
 */
#include "configurator/net/icmp_echo.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#ifdef _WIN32
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace kelvaro::configurator::net {

bool parseDottedIpv4(std::string_view text, unsigned int* out) {
    unsigned int value = 0;
    int parts = 0;
    std::size_t pos = 0;
    while (true) {
        std::size_t dot = text.find('.', pos);
        std::string_view part = text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        // An empty part catches "1..2.3" as well as a dot at either end. The limit of three digits
        // also keeps octet at 999 or less, so it cannot overflow.
        if (part.empty() || part.size() > 3) return false;
        unsigned int octet = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            octet = octet * 10 + static_cast<unsigned int>(c - '0');
        }
        if (octet > 255) return false;
        value = (value << 8) | octet;
        ++parts;
        if (dot == std::string_view::npos) break;
        // A dot after the fourth part means a fifth would follow, whose shift would push the first
        // octet out of the value.
        if (parts == 4) return false;
        pos = dot + 1;
    }
    if (parts != 4) return false;
    if (out) *out = value;
    return true;
}

#ifdef _WIN32

// The choice of sockets has no meaning for this API, so the last parameter is not used.
EchoResult sendEcho(std::string_view address, std::string_view payload, std::chrono::milliseconds timeout,
                    EchoSockets) {
    unsigned int host = 0;
    if (!parseDottedIpv4(address, &host)) return {EchoStatus::Failed, "not an IPv4 address"};
    HANDLE icmp = IcmpCreateFile();
    if (icmp == INVALID_HANDLE_VALUE) return {EchoStatus::Failed, "ICMP is not available"};
    // The API wants room for the reply structure, the echoed data and 8 bytes of a possible ICMP
    // error message; the call fails when the buffer is too small.
    std::vector<char> reply(sizeof(ICMP_ECHO_REPLY) + payload.size() + 8 + 64);
    DWORD answers =
        IcmpSendEcho(icmp, htonl(host), const_cast<char*>(payload.data()), static_cast<WORD>(payload.size()), nullptr,
                     reply.data(), static_cast<DWORD>(reply.size()), static_cast<DWORD>(timeout.count()));
    // No answer, an error status such as an unreachable host and a reply without data all leave
    // this at NoReply.
    EchoResult result{EchoStatus::NoReply, {}};
    if (answers > 0) {
        auto* echo = reinterpret_cast<ICMP_ECHO_REPLY*>(reply.data());
        if (echo->Status == IP_SUCCESS && echo->DataSize > 0) result.status = EchoStatus::Reply;
    }
    IcmpCloseHandle(icmp);
    return result;
}

#else

namespace {

constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kEchoReply = 0;

// The Internet checksum: big-endian 16-bit words are added, the carries are folded back in and the
// result is inverted. The bytes 08 00 00 00 00 01 00 01 add up to 0x0802 and give 0xF7FD.
std::uint16_t checksum(const std::uint8_t* data, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word padded with zero: 0x41 adds 0x4100.
    if (size % 2) sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Not copyable, because two owners would close the same descriptor twice.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// An echo request with `payload` as its data.
std::vector<std::uint8_t> echoRequest(std::uint16_t identifier, std::uint16_t sequence, std::string_view payload) {
    // The vector starts zeroed. That leaves the code byte at 0, and the checksum field too, which
    // must be zero while the sum is taken; so bytes 2 and 3 are filled last.
    std::vector<std::uint8_t> request(8 + payload.size());
    request[0] = kEchoRequest;
    request[4] = static_cast<std::uint8_t>(identifier >> 8);
    request[5] = static_cast<std::uint8_t>(identifier);
    request[6] = static_cast<std::uint8_t>(sequence >> 8);
    request[7] = static_cast<std::uint8_t>(sequence);
    std::memcpy(request.data() + 8, payload.data(), payload.size());
    const std::uint16_t sum = checksum(request.data(), request.size());
    request[2] = static_cast<std::uint8_t>(sum >> 8);
    request[3] = static_cast<std::uint8_t>(sum);
    return request;
}

// What was sent, to know its reply by.
struct SentEcho {
    // True when the raw socket was used: packets then start with the IP header, and the identifier
    // has to match.
    bool raw = false;
    // In network byte order, so that it compares directly with the sender's address from
    // recvfrom().
    in_addr_t target = 0;
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
};

// The status a received packet gives, or nothing when it is not the reply
// to `sent`.
std::optional<EchoStatus> replyStatus(const SentEcho& sent, const std::uint8_t* packet, std::size_t size,
                                      in_addr_t from) {
    // Raw sockets, and datagram sockets on some systems (macOS), hand
    // over the IP header too; no ICMP type starts with the version
    // nibble 4, so the first byte tells the two apart.
    std::size_t offset = 0;
    // The low nibble gives the header length in 32-bit words: a first byte of 0x45 means 5 * 4 =
    // 20 bytes, and 0x46 means 24 because options follow.
    if (sent.raw || (packet[0] >> 4) == 4) {
        if (size < 20) return std::nullopt;
        offset = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
    }
    if (size < offset + 8) return std::nullopt;
    const std::uint8_t* icmp = packet + offset;
    // A raw socket can also deliver other hosts' packets, and this program's own request when the
    // target is the local host; sender and type rule these out.
    if (from != sent.target || icmp[0] != kEchoReply) return std::nullopt;
    const std::uint16_t replySequence = static_cast<std::uint16_t>(icmp[6] << 8 | icmp[7]);
    const std::uint16_t replyIdentifier = static_cast<std::uint16_t>(icmp[4] << 8 | icmp[5]);
    // On a datagram socket the kernel puts in its own identifier, so there only the sequence is
    // compared.
    if (replySequence != sent.sequence || (sent.raw && replyIdentifier != sent.identifier)) return std::nullopt;
    // The device is found when its answer carries data back.
    const std::size_t dataSize = size - offset - 8;
    // A raw packet of 60 bytes with a 20-byte header holds 60 - 20 - 8 = 32 bytes of data.
    return dataSize > 0 ? EchoStatus::Reply : EchoStatus::NoReply;
}

// The deadline is fixed once on the steady clock, so neither foreign packets nor a change of the
// system time prolongs the wait.
EchoResult waitForReply(int fd, const SentEcho& sent, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<std::uint8_t> buffer(65536);
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {EchoStatus::NoReply, {}};
        pollfd waiting{fd, POLLIN, 0};
        // The cast above cuts off the fraction: with 12.7 ms left it gives 12, and the added one
        // keeps poll() from waking before the deadline.
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()) + 1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return {EchoStatus::Failed, std::string("waiting for the reply failed: ") + std::strerror(errno)};
        }
        if (ready == 0) continue;
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t got =
            ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return {EchoStatus::Failed, std::string("the reply cannot be read: ") + std::strerror(errno)};
        }
        // A packet that is not the reply gives no status, and the loop waits on for the time that
        // is left.
        if (const auto status = replyStatus(sent, buffer.data(), static_cast<std::size_t>(got), from.sin_addr.s_addr))
            return {*status, {}};
    }
}

}  // namespace

EchoResult sendEcho(std::string_view address, std::string_view payload, std::chrono::milliseconds timeout,
                    EchoSockets sockets) {
    unsigned int host = 0;
    if (!parseDottedIpv4(address, &host)) return {EchoStatus::Failed, "not an IPv4 address"};

    // A raw socket sees every ICMP packet of the host and the IP header in
    // front of each; the datagram socket sees only the answers to its own
    // requests, without header, and the kernel chooses the identifier.
    bool raw = sockets == EchoSockets::RawOrDatagram;
    // Both "not wanted" and "not permitted" end as -1 and lead to the datagram socket below.
    int fd = raw ? ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP) : -1;
    if (fd < 0) {
        raw = false;
        fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    }
    if (fd < 0) return {EchoStatus::Failed, std::string("no ICMP socket may be opened: ") + std::strerror(errno)};
    // From here on each return closes the socket.
    Socket socket(fd);

    // Atomic, so that calls from several threads get different numbers and a late reply to one
    // request is not taken for another's. It wraps from 65535 to 0.
    static std::atomic<std::uint16_t> nextSequence{1};
    // The identifier field has 16 bits, so a process id of 70000 is sent as 4464.
    SentEcho sent{raw, htonl(host), static_cast<std::uint16_t>(::getpid()), nextSequence++};
    const auto request = echoRequest(sent.identifier, sent.sequence, payload);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = sent.target;
    if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0)
        return {EchoStatus::Failed, std::string("the echo request cannot be sent: ") + std::strerror(errno)};
    return waitForReply(fd, sent, timeout);
}

#endif

}  // namespace kelvaro::configurator::net
