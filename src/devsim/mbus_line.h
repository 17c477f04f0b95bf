#pragma once

// A level converter with simulated meters behind it, on a pseudo-terminal:
// a thread reads the requests a master writes to the slave side, lets the
// bus answer, and sends the answer back at the pace of the chosen baud
// rate, optionally after an echo of the request.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/util/error.h"
#include "devsim/mbus_bus.h"
#include "devsim/pseudo_terminal.h"

namespace kelvaro::devsim {

struct MBusLineOptions {
    std::string dir;
    std::uint32_t baud = 2400;  // the meters' rate where addresses.txt gives none
    bool echo = false;    // the converter sends every request back first
    bool pacing = true;   // characters leave at the baud rate (11 bits each)
    BusFaults faults;
};

class MBusLine {
public:
    MBusLine(MBusBus bus, MBusLineOptions options);
    ~MBusLine();
    MBusLine(const MBusLine&) = delete;
    MBusLine& operator=(const MBusLine&) = delete;

    core::Result<std::string> start();  // the slave side's path
    void stop();
    std::uint64_t requests() const { return requests_; }
    std::uint64_t collisions() const { return collisions_; }

private:
    void run();
    void handle(const Bytes& request);
    void send(const Bytes& bytes, std::uint32_t baud);
    std::uint32_t lineBaud() const;

    MBusBus bus_;
    MBusLineOptions options_;
    PseudoTerminal pty_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> requests_{0};
    std::atomic<std::uint64_t> collisions_{0};
    Bytes input_;
};

// kelvaro-devsim --mbus DIR [options]: runs until SIGTERM, SIGINT or SIGHUP.
int runMbusSimulator(const std::vector<std::string>& arguments);

}  // namespace kelvaro::devsim
