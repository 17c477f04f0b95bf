// Reads never wait on WaitCommEvent: a read is a ReadFile bounded by
// COMMTIMEOUTS, which returns as soon as one byte is there. That also works
// where comm events never fire, as under Wine on a pseudo-terminal.

#include <windows.h>

#include <optional>
#include <thread>
#include <utility>

#include "core/util/serial_port_name.h"
#include "core/util/win_text.h"
#include "serial_line/serial_line.h"

namespace kelvaro::serial_line {

namespace {

using core::mbus_wire::Bytes;
using core::mbus_wire::LineParity;

core::Error systemError(const std::string& what) {
    return core::Error{what + ": " + core::util::systemErrorText(GetLastError()), core::ErrorKind::Io, {}};
}

// A port that did not open: held by another program says so in a sentence
// of its own, other reasons follow the port's name.
core::Error openError(const std::string& name) {
    const DWORD code = GetLastError();
    std::string text = core::util::serialPortRefusal(name, static_cast<int>(code), core::util::systemErrorText(code));
    if (!text.starts_with(name)) text = name + ": " + text;
    return core::Error{std::move(text), core::ErrorKind::Io, {}};
}

BYTE parityOf(LineParity parity) {
    return parity == LineParity::Even ? EVENPARITY : parity == LineParity::Odd ? ODDPARITY : NOPARITY;
}

class Win32Line : public core::mbus_wire::BytePort {
public:
    // Reads start out returning at once; writes are bounded by their time-out.
    Win32Line(HANDLE h, std::string name) : h_(h), name_(std::move(name)) { setReadTimeout(0); }
    ~Win32Line() override { CloseHandle(h_); }

    core::Result<void> setLine(std::uint32_t baud, LineParity parity) override {
        // A line this object already set as asked is left alone: setting it
        // again changes nothing for the meters, and Wine's pseudo-terminal
        // refuses a second setting of the parity.
        if (set_ && set_->first == baud && set_->second == parity) return {};
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(h_, &dcb)) return std::unexpected(systemError(name_));
        dcb.BaudRate = baud;
        dcb.ByteSize = 8;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = parity != LineParity::None;
        dcb.Parity = parityOf(parity);
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        // Whatever an earlier program left: every byte passes as it came
        // (no null stripping, no error character), and a line error does
        // not stop the reads until someone clears it.
        dcb.fDsrSensitivity = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        if (!SetCommState(h_, &dcb)) return std::unexpected(systemError(name_));
        set_.emplace(baud, parity);
        return {};
    }

    core::Result<void> write(const Bytes& bytes) override {
        DWORD written = 0;
        if (!WriteFile(h_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written != bytes.size())
            return std::unexpected(systemError(name_));
        return {};
    }

    core::Result<Bytes> read(Clock::time_point deadline) override {
        while (true) {
            const auto left = std::chrono::floor<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // A whole millisecond or more: wait for the first byte, return as
            // soon as one is there. Less: take what is there without waiting,
            // and look again until the deadline, so a short wait is not
            // stretched to a whole millisecond.
            if (!setReadTimeout(left > 0 ? static_cast<DWORD>(left) : 0)) return std::unexpected(systemError(name_));
            Bytes buf(512);
            DWORD got = 0;
            if (!ReadFile(h_, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr))
                return std::unexpected(systemError(name_));
            if (got > 0 || Clock::now() >= deadline) {
                buf.resize(got);
                return buf;
            }
            if (left <= 0) std::this_thread::yield();
        }
    }

    void flush() override {
        PurgeComm(h_, PURGE_RXCLEAR | PURGE_RXABORT);
        DWORD errors = 0;
        ClearCommError(h_, &errors, nullptr);
    }

private:
    // 0 returns at once with what is there; n > 0 waits up to n ms for the
    // first byte and returns as soon as one is there. Set only when it
    // changes: a wait is a call the line makes many times a block.
    bool setReadTimeout(DWORD milliseconds) {
        if (milliseconds == readTimeout_) return true;
        COMMTIMEOUTS t{};
        t.ReadIntervalTimeout = MAXDWORD;
        t.ReadTotalTimeoutMultiplier = milliseconds ? MAXDWORD : 0;
        t.ReadTotalTimeoutConstant = milliseconds;
        t.WriteTotalTimeoutConstant = 2000;
        if (!SetCommTimeouts(h_, &t)) return false;
        readTimeout_ = milliseconds;
        return true;
    }


    HANDLE h_;
    std::string name_;
    std::optional<std::pair<std::uint32_t, LineParity>> set_;  // what this object set last
    DWORD readTimeout_ = ~DWORD{0};                             // as last given to SetCommTimeouts
};

HANDLE openComDevice(const std::string& name) {
    const std::wstring device = core::util::wideFromUtf8(core::util::serialPortLocation(name));
    return CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

core::Result<std::unique_ptr<core::mbus_wire::BytePort>> openSerialLine(const std::string& name) {
    return openSerialLine(name, 2400, LineParity::Even);
}

core::Result<std::unique_ptr<core::mbus_wire::BytePort>> openSerialLine(const std::string& name, std::uint32_t baud,
                                                                         LineParity parity) {
    HANDLE h = openComDevice(name);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(openError(name));
    SetupComm(h, 4096, 4096);
    auto line = std::make_unique<Win32Line>(h, name);
    if (auto set = line->setLine(baud, parity); !set) return std::unexpected(set.error());
    // A line without modem control refuses DTR; it works all the same.
    EscapeCommFunction(h, SETDTR);
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return std::unique_ptr<core::mbus_wire::BytePort>(std::move(line));
}

std::vector<ComPort> probeComPorts(int last) {
    std::vector<ComPort> ports;
    for (int n = 1; n <= last; ++n) {
        const std::string name = "COM" + std::to_string(n);
        HANDLE handle = openComDevice(name);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            ports.push_back({name, core::util::serialPortLocation(name), false});
        } else if (GetLastError() == ERROR_ACCESS_DENIED) {
            ports.push_back({name, core::util::serialPortLocation(name), true});
        }
    }
    return ports;
}

}  // namespace kelvaro::serial_line
