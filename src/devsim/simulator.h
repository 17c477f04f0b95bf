#pragma once

// The simulated boot loader on a pseudo-terminal: a thread that reads the
// requests a link writes to the slave side and answers them, optionally at
// the pace of a real 115200 baud line.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/util/error.h"
#include "devsim/boot_loader.h"
#include "devsim/pseudo_terminal.h"

namespace kelvaro::devsim {

// Characters per second of a 115200 baud 8N1 line (10 bits a character).
inline constexpr double kLineCharsPerSecond = 11520.0;

class Simulator {
public:
    explicit Simulator(Options options);
    ~Simulator();  // stops

    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens the pseudo-terminal pair and starts answering. Gives the path of
    // the slave side, the port name a link opens.
    core::Result<std::string> start();
    // Stops answering and closes the pseudo-terminal. Idempotent.
    void stop();
    const std::string& portPath() const { return portPath_; }

    std::vector<std::uint8_t> readMemory(std::uint8_t area, std::uint32_t address, std::size_t length) const;
    void writeMemory(std::uint8_t area, std::uint32_t address, std::span<const std::uint8_t> bytes);
    void setProtectionWord(std::uint32_t word);
    Counters counters() const;
    std::vector<std::string> violations() const;

    // Writes the memory dumps named in the options (area 00 and area 01).
    core::Result<void> writeDumps() const;

    // Called on the simulator thread for every protocol violation.
    void setViolationHandler(std::function<void(const std::string&)> handler);

private:
    void run();
    void answerInput(std::chrono::steady_clock::time_point& firstArrival);
    // Sends an answer as the device's line habits have it: a pause halfway,
    // a line end at once or late.
    void sendAnswer(std::string reply, std::chrono::steady_clock::time_point start);
    void sendPaced(const std::string& reply, std::chrono::steady_clock::time_point start);
    void log(const std::string& line);
    // One line of the trace: a direction ('>' to the device, '<' from it)
    // and the characters.
    void trace(char direction, std::string_view bytes);

    Options options_;
    mutable std::mutex mutex_;  // guards loader_
    BootLoader loader_;
    PseudoTerminal pty_;
    std::string portPath_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::string input_;
    std::mt19937_64 lineEndRandom_;
    std::FILE* log_ = nullptr;
    std::FILE* trace_ = nullptr;
    std::function<void(const std::string&)> onViolation_;
};

}  // namespace kelvaro::devsim
