// The serial port over the Win32 serial API. Reads never wait on
// WaitCommEvent: the count of waiting bytes comes from ClearCommError, and a
// wait for input is a ReadFile bounded by COMMTIMEOUTS (which returns as
// soon as one byte is there). That also works where comm events never fire,
// as under Wine on a pseudo-terminal.

#include "link/win_serial_port.h"

#include <algorithm>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <thread>

#include "core/util/serial_port_name.h"
#include "core/util/win_text.h"
#include "link/messages.h"
#endif

namespace kelvaro::link {

#ifdef _WIN32

namespace {

using SteadyClock = std::chrono::steady_clock;

HANDLE openComDevice(const std::string& name) {
    const std::wstring device = core::util::wideFromUtf8(core::util::serialPortLocation(name));
    return CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// 115200 baud, 8 data bits, no parity, 1 stop bit, binary, no flow control
// of any kind, DTR and RTS on.
bool setLine(HANDLE handle) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb)) return false;
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    return SetCommState(handle, &dcb) != 0;
}

class WinSerialPort final : public SerialPort {
public:
    ~WinSerialPort() override { close(); }

    core::Result<void> open(const std::string& name) override {
        close();
        HANDLE handle = openComDevice(name);
        if (handle == INVALID_HANDLE_VALUE) {
            // Refused because another program holds it: say so.
            const DWORD code = GetLastError();
            return fail(std::string(kOpenError) + name + " (" +
                        core::util::serialPortRefusal(name, static_cast<int>(code), core::util::systemErrorText(code)) +
                        ")");
        }
        if (!setLine(handle)) {
            const DWORD code = GetLastError();
            CloseHandle(handle);
            return fail(openErrorText(name, code));
        }
        SetupComm(handle, 4096, 4096);
        // A line without modem control refuses DTR; it works all the same.
        EscapeCommFunction(handle, SETDTR);
        handle_ = handle;
        readTimeout_ = ~DWORD{0};  // forces the first setTimeouts
        if (!setReadTimeout(0)) {
            const DWORD code = GetLastError();
            close();
            return fail(openErrorText(name, code));
        }
        PurgeComm(handle_, PURGE_RXCLEAR | PURGE_TXCLEAR);
        return {};
    }

    bool isOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }

    void close() override {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        input_.clear();
    }

    core::Result<void> purge() override {
        if (!isOpen()) return fail(kPortNotOpen);
        PurgeComm(handle_, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
        input_.clear();
        DWORD errors = 0;
        ClearCommError(handle_, &errors, nullptr);
        return {};
    }

    core::Result<void> write(std::string_view bytes) override {
        if (!isOpen()) return fail(kPortNotOpen);
        DWORD written = 0;
        // The write time-out (1000 ms) bounds the call; bytes that have not
        // left by then count as sent and the reply wait decides.
        if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            return fail(kWriteError);
        return {};
    }

    int bytesWaiting() override {
        if (!isOpen() || !pullInput()) return -1;
        return static_cast<int>(std::min<std::size_t>(input_.size(), 1U << 30));
    }

    core::Result<std::string> read(std::size_t maxBytes) override {
        if (!isOpen()) return fail(kPortNotOpen);
        if (!pullInput()) return fail(kReadError);
        const std::size_t n = std::min(maxBytes, input_.size());
        std::string out = input_.substr(0, n);
        input_.erase(0, n);
        return out;
    }

    core::Result<bool> waitForInput(std::chrono::milliseconds timeout) override;

private:
    static std::unexpected<core::Error> fail(std::string text) { return core::fail(std::move(text)); }

    static std::string openErrorText(const std::string& name, DWORD code) {
        return std::string(kOpenError) + name + " (" + core::util::systemErrorText(code) + ")";
    }

    // Read time-outs: 0 returns at once with what is there; n > 0 waits up
    // to n ms for the first byte and returns as soon as one is there.
    bool setReadTimeout(DWORD milliseconds) {
        if (milliseconds == readTimeout_) return true;
        COMMTIMEOUTS t{};
        t.ReadIntervalTimeout = MAXDWORD;
        t.ReadTotalTimeoutMultiplier = milliseconds ? MAXDWORD : 0;
        t.ReadTotalTimeoutConstant = milliseconds;
        t.WriteTotalTimeoutMultiplier = 0;
        t.WriteTotalTimeoutConstant = 1000;
        if (!SetCommTimeouts(handle_, &t)) return false;
        readTimeout_ = milliseconds;
        return true;
    }

    // Appends up to `count` bytes from the driver; false when the line failed.
    bool readInto(DWORD count) {
        std::string chunk(count, '\0');
        DWORD got = 0;
        if (!ReadFile(handle_, chunk.data(), count, &got, nullptr)) return false;
        input_.append(chunk.data(), got);
        return true;
    }

    // Moves what the driver holds into input_ without waiting.
    bool pullInput() {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle_, &errors, &status)) return false;
        if (status.cbInQue == 0) return true;
        return setReadTimeout(0) && readInto(status.cbInQue);
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    DWORD readTimeout_ = 0;
    std::string input_;  // received, not yet read by the caller
};

core::Result<bool> WinSerialPort::waitForInput(std::chrono::milliseconds timeout) {
    if (!isOpen()) return fail(kPortNotOpen);
    // Bytes that reached the driver since the caller last looked are new.
    const std::size_t before = input_.size();
    if (!pullInput()) return fail(kReadError);
    if (input_.size() > before) return true;
    const auto deadline = SteadyClock::now() + timeout;
    for (;;) {
        const auto left = deadline - SteadyClock::now();
        if (left <= SteadyClock::duration::zero()) return false;
        const auto whole = std::chrono::floor<std::chrono::milliseconds>(left);
        if (whole.count() >= 1) {
            // Waits for one byte at most `whole` ms, then takes the rest.
            if (!setReadTimeout(static_cast<DWORD>(whole.count())) || !readInto(1)) return fail(kReadError);
        } else {
            // The last fraction of a millisecond: look again without sleeping.
            std::this_thread::yield();
        }
        if (!pullInput()) return fail(kReadError);
        if (input_.size() > before) return true;
    }
}

}  // namespace

std::unique_ptr<SerialPort> makeWinSerialPort() { return std::make_unique<WinSerialPort>(); }

std::unique_ptr<SerialPort> makeSystemSerialPort() { return makeWinSerialPort(); }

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

#endif

}  // namespace kelvaro::link
