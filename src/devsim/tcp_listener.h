#pragma once

// The network side of a simulated serial-to-Ethernet converter: a listening
// socket and the one client it serves. A new client replaces the one
// before, as a converter that takes one connection at a time does.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/util/error.h"
#include "core/util/tcp_address.h"

namespace kelvaro::devsim {

class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener() { close(); }
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Listens on `address` (port 0: one the system picks) and gives the
    // name a master opens: "tcp://127.0.0.1:PORT", "tcp://[::1]:PORT".
    core::Result<std::string> open(const core::util::HostPort& address);
    bool isOpen() const { return listener_ >= 0; }

    // Waits up to `timeout` for the client's bytes: their count; 0 when a
    // client came or went (what arrived before belongs to no request now);
    // -1 when nothing happened.
    ssize_t receive(std::uint8_t* buffer, std::size_t size, std::chrono::milliseconds timeout);
    // Sends to the client, if there is one; the count sent or -1.
    ssize_t send(const std::uint8_t* bytes, std::size_t size);
    // The converter goes away: the client's connection and the listener close.
    void close();

private:
    void dropClient();

    int listener_ = -1;
    int client_ = -1;
};

}  // namespace kelvaro::devsim
