#pragma once

// The few places where Winsock and POSIX sockets differ, for tcp_line.cpp:
// the handle, closing, non-blocking mode, the last error and its text, and
// waiting for one socket.

#include <cstddef>
#include <cstdint>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include "core/util/win_text.h"
#else
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace kelvaro::serial_line::sockets {

#ifdef _WIN32
using Socket = SOCKET;
inline const Socket kNoSocket = INVALID_SOCKET;

// Winsock wants its start-up call once before any other.
inline bool startUp() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
inline int lastError() { return WSAGetLastError(); }
inline std::string errorText(int code) { return core::util::systemErrorText(static_cast<unsigned long>(code)); }
inline bool wouldBlock(int code) { return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS || code == WSAEALREADY; }
inline bool interrupted(int code) { return code == WSAEINTR; }
inline void closeSocket(Socket s) { closesocket(s); }
inline bool setNonBlocking(Socket s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}
// 1 when the socket is ready (a failed connection counts as ready), 0 when
// the time passed, -1 on an error. select, which Wine and every Windows have.
inline int waitFor(Socket s, bool forWrite, int timeoutMs) {
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval t{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int n = select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, &t);
    return n > 0 ? 1 : n;
}
// The text of a getaddrinfo failure (a Winsock error code here).
inline std::string resolveErrorText(int code) { return errorText(code); }
inline long sendSome(Socket s, const std::uint8_t* data, std::size_t size) {
    return ::send(s, reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
}
inline long receiveSome(Socket s, std::uint8_t* data, std::size_t size) {
    return ::recv(s, reinterpret_cast<char*>(data), static_cast<int>(size), 0);
}
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;

inline bool startUp() { return true; }
inline int lastError() { return errno; }
inline std::string errorText(int code) { return std::strerror(code); }
inline bool wouldBlock(int code) { return code == EAGAIN || code == EWOULDBLOCK || code == EINPROGRESS; }
inline bool interrupted(int code) { return code == EINTR; }
inline void closeSocket(Socket s) { ::close(s); }
inline bool setNonBlocking(Socket s) { return ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK) == 0; }
inline int waitFor(Socket s, bool forWrite, int timeoutMs) {
    pollfd p{s, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    const int n = ::poll(&p, 1, timeoutMs);
    return n > 0 ? 1 : n;
}
inline std::string resolveErrorText(int code) { return code == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(code); }
// A peer that is gone gives an error, not SIGPIPE.
inline long sendSome(Socket s, const std::uint8_t* data, std::size_t size) {
    return ::send(s, data, size, MSG_NOSIGNAL);
}
inline long receiveSome(Socket s, std::uint8_t* data, std::size_t size) { return ::recv(s, data, size, 0); }
#endif

}  // namespace kelvaro::serial_line::sockets
