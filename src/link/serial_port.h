#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/util/error.h"

namespace kelvaro::link {

// The serial line to the device's boot loader. One object is used by one
// thread at a time: the link creates, opens and uses it on its worker.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens the named device (a path such as /dev/ttyUSB0, or \\.\COM3)
    // exclusively at 115200 baud, 8 data bits, no parity, 1 stop bit, no
    // flow control, and raises DTR. A DTR request the device refuses (a
    // pseudo-terminal has no modem lines) does not fail the open.
    virtual core::Result<void> open(const std::string& name) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    // Drops everything pending in both directions.
    virtual core::Result<void> purge() = 0;

    // Sends all bytes; waits at most 1000 ms for them to leave.
    virtual core::Result<void> write(std::string_view bytes) = 0;

    // Bytes received and not yet read; -1 when the port is not open or has failed.
    virtual int bytesWaiting() = 0;

    // Takes up to maxBytes of the bytes waiting, without waiting for more.
    virtual core::Result<std::string> read(std::size_t maxBytes) = 0;

    // Waits until more bytes are waiting than the last bytesWaiting() or
    // read() left, or the time-out passes: bytes that came in since then
    // count as new and end the wait at once. True when new bytes arrived,
    // false on time-out. The time-out is kept to well under a millisecond.
    virtual core::Result<bool> waitForInput(std::chrono::milliseconds timeout) = 0;
};

// Creates a port. The link calls it on its worker thread.
using SerialPortFactory = std::function<std::unique_ptr<SerialPort>()>;

// The Qt SerialPort implementation (not on Windows).
std::unique_ptr<SerialPort> makeQtSerialPort();

// The platform's port: Qt SerialPort, or the Win32 serial API on Windows.
std::unique_ptr<SerialPort> makeSystemSerialPort();

}  // namespace kelvaro::link
