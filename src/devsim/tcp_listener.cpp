/*
 * Serves one TCP client at a time with two descriptors, the listener and the client, where -1
 * means that socket is absent. open binds the listener and gives the name to connect to; receive
 * then both takes new clients and reads their bytes out of one poll, and send writes to the client
 * held at that moment. There is no thread here, so a waiting client is taken up only while receive
 * is being called.
 */
#include "devsim/tcp_listener.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace kelvaro::devsim {

namespace {

std::unexpected<core::Error> failure(const std::string& what, const std::string& reason) {
    return core::fail(core::ErrorKind::Io, what + ": " + reason);
}

// The port the system gave a listener bound to port 0.
std::uint16_t boundPort(int fd) {
    // sockaddr_storage has room for either family; ss_family then tells which layout holds the
    // port, stored in network byte order.
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

}  // namespace

core::Result<std::string> TcpListener::open(const core::util::HostPort& address) {
    // Opening again on an open listener first closes the old sockets, so their descriptors do not
    // leak.
    close();
    const std::string shown = address.host + ":" + std::to_string(address.port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found); rc != 0)
        return failure(shown, ::gai_strerror(rc));
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    listener_ = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    const int on = 1;
    if (listener_ < 0 || ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(listener_, found->ai_addr, found->ai_addrlen) != 0 || ::listen(listener_, 4) != 0) {
        // errno is turned into text before close(), whose own system calls could overwrite it.
        const std::string reason = std::strerror(errno);
        close();
        return failure(shown, reason);
    }
    return core::util::tcpPortName({address.host, boundPort(listener_)});
}

ssize_t TcpListener::receive(std::uint8_t* buffer, std::size_t size, std::chrono::milliseconds timeout) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {client_, POLLIN, 0}};
    if (::poll(fds, client_ >= 0 ? 2 : 1, static_cast<int>(timeout.count())) <= 0) return -1;
    // The listener is looked at before the client, so a new connection wins over bytes still
    // waiting from the old one; those go with its socket.
    if (fds[0].revents & POLLIN) {
        const int next = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (next < 0) return -1;
        dropClient();
        client_ = next;
        const int on = 1;
        ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return 0;
    }
    if (client_ < 0 || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return -1;
    const ssize_t n = ::recv(client_, buffer, size, 0);
    if (n > 0) return n;
    // An interrupted or empty read keeps the client; 0 or another error drops it.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
    dropClient();  // the client hung up
    return 0;
}

ssize_t TcpListener::send(const std::uint8_t* bytes, std::size_t size) {
    if (client_ < 0) return -1;
    // A client that is gone gives an error, not SIGPIPE.
    return ::send(client_, bytes, size, MSG_NOSIGNAL);
}

void TcpListener::dropClient() {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
}

void TcpListener::close() {
    // The listener first: a client that sees its connection close finds
    // no converter to connect to again.
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    dropClient();
}

}  // namespace kelvaro::devsim
