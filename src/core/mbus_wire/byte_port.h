#pragma once

// The serial line to an M-Bus level converter, as the master needs it.
// Implementations: a POSIX/Win32 serial port (src/serial_line) and fakes
// in tests.

#include <chrono>
#include <cstdint>

#include "core/mbus_wire/link_frame.h"
#include "core/util/error.h"

namespace kelvaro::core::mbus_wire {

enum class LineParity { None, Even, Odd };

class BytePort {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~BytePort() = default;

    // 8 data bits, 1 stop bit, no flow control. M-Bus uses even parity.
    virtual Result<void> setLine(std::uint32_t baud, LineParity parity) = 0;
    // Sends all bytes (they may still be leaving the line when this returns).
    virtual Result<void> write(const Bytes& bytes) = 0;
    // The bytes that arrive until `deadline`: returns as soon as any are
    // there, an empty result when the deadline passes without any. An error
    // means the port is gone (unplugged, closed, hung up).
    virtual Result<Bytes> read(Clock::time_point deadline) = 0;
    // Drops every byte received and not read.
    virtual void flush() = 0;
    // The clock the deadlines are on; tests run the line on simulated time.
    virtual Clock::time_point now() { return Clock::now(); }
};

}  // namespace kelvaro::core::mbus_wire
