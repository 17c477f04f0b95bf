#include <windows.h>

#include <optional>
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
    Win32Line(HANDLE h, std::string name) : h_(h), name_(std::move(name)) {}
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
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Return as soon as a byte is there, or when the deadline passes.
            COMMTIMEOUTS t{};
            t.ReadIntervalTimeout = MAXDWORD;
            t.ReadTotalTimeoutMultiplier = MAXDWORD;
            t.ReadTotalTimeoutConstant = left > 0 ? static_cast<DWORD>(left) : 1;
            t.WriteTotalTimeoutConstant = 2000;
            SetCommTimeouts(h_, &t);
            Bytes buf(512);
            DWORD got = 0;
            if (!ReadFile(h_, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr))
                return std::unexpected(systemError(name_));
            if (got > 0 || Clock::now() >= deadline) {
                buf.resize(got);
                return buf;
            }
        }
    }

    void flush() override { PurgeComm(h_, PURGE_RXCLEAR | PURGE_RXABORT); }

private:
    HANDLE h_;
    std::string name_;
    std::optional<std::pair<std::uint32_t, LineParity>> set_;  // what this object set last
};

}  // namespace

core::Result<std::unique_ptr<core::mbus_wire::BytePort>> openSerialLine(const std::string& name) {
    const std::wstring device = core::util::wideFromUtf8(core::util::serialPortLocation(name));
    HANDLE h = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(openError(name));
    auto line = std::make_unique<Win32Line>(h, name);
    if (auto set = line->setLine(2400, LineParity::Even); !set) return std::unexpected(set.error());
    return std::unique_ptr<core::mbus_wire::BytePort>(std::move(line));
}

}  // namespace kelvaro::serial_line
