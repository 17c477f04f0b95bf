#pragma once

// A level converter with simulated meters behind it, on a pseudo-terminal
// or, as a serial-to-Ethernet converter, on a TCP port: a thread reads the
// requests a master writes, lets the bus answer, and sends the answer back
// at the pace of the chosen baud rate, optionally after an echo of the
// request.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/util/error.h"
#include "devsim/mbus_bus.h"
#include "devsim/pseudo_terminal.h"
#include "devsim/tcp_listener.h"

namespace kelvaro::devsim {

struct MBusLineOptions {
    std::string dir;
    std::string addresses = {};  // read in place of DIR/addresses.txt when set
    std::uint32_t baud = 2400;  // the meters' rate where addresses.txt gives none
    bool echo = false;    // the converter sends every request back first
    bool pacing = true;   // characters leave at the baud rate (11 bits each)
    BusFaults faults;
    // Served on this TCP address instead of a pseudo-terminal; the meters'
    // line runs at `baud` (a network converter's serial side is set on it).
    std::optional<core::util::HostPort> tcp;
};

class MBusLine {
public:
    MBusLine(MBusBus bus, MBusLineOptions options);
    ~MBusLine();
    MBusLine(const MBusLine&) = delete;
    MBusLine& operator=(const MBusLine&) = delete;

    core::Result<std::string> start();  // the port a master opens: the slave side's path, tcp://HOST:PORT
    void stop();
    std::uint64_t requests() const { return requests_; }
    std::uint64_t collisions() const { return collisions_; }

private:
    core::Result<std::string> openPseudoTerminal();
    void run();
    // Waits up to 200 ms for the master's bytes: their count; 0 when a
    // network client came or went; -1 when nothing came.
    ssize_t receive(std::uint8_t* buffer, std::size_t size);
    void goAway();  // --close-after: the converter is gone
    void handle(const Bytes& request);
    void send(const Bytes& bytes, std::uint32_t baud);
    std::uint32_t lineBaud() const;

    MBusBus bus_;
    MBusLineOptions options_;
    PseudoTerminal pty_;
    TcpListener tcp_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> requests_{0};
    std::atomic<std::uint64_t> collisions_{0};
    Bytes input_;
};

// kelvaro-devsim --mbus DIR [options]: runs until SIGTERM, SIGINT or SIGHUP.
int runMbusSimulator(const std::vector<std::string>& arguments);

}  // namespace kelvaro::devsim
