// The serial port over Qt SerialPort. The link creates it on its worker
// thread and uses it there only, so it never crosses threads. No event loop
// runs on the worker: input is pulled in with waitForReadyRead.

#include <QElapsedTimer>
#include <QSerialPort>

#include <algorithm>
#include <cerrno>
#include <chrono>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <time.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

#include "core/util/serial_port_name.h"
#include "link/messages.h"
#include "link/serial_port.h"

namespace kelvaro::link {

namespace {

using SteadyClock = std::chrono::steady_clock;

#ifdef Q_OS_UNIX
// The last stretch of a wait is spent polling the line instead of sleeping:
// a sleeping thread resumes some time after its deadline (an idle processor
// first leaves its sleep state), and that delay at the end of every
// acknowledgement's quiet period adds to every block written.
constexpr auto kPolledFinish = std::chrono::microseconds(500);
#endif

class QtSerialPort final : public SerialPort {
public:
    core::Result<void> open(const std::string& name) override {
        port_.close();
        if (const auto locked = core::util::serialPortLockedText(name))
            return fail(std::string(kOpenError) + name + " (" + *locked + ")");
        port_.setPortName(QString::fromStdString(name));
        if (!port_.open(QIODevice::ReadWrite)) {
            return fail(openErrorText(name));
        }
        const bool lineSet = port_.setBaudRate(QSerialPort::Baud115200) &&
                             port_.setDataBits(QSerialPort::Data8) &&
                             port_.setParity(QSerialPort::NoParity) &&
                             port_.setStopBits(QSerialPort::OneStop) &&
                             port_.setFlowControl(QSerialPort::NoFlowControl);
        if (!lineSet) {
            std::string text = openErrorText(name);
            port_.close();
            return fail(std::move(text));
        }
        // A pseudo-terminal, or an adapter without modem lines, refuses DTR;
        // the line works all the same.
        port_.setDataTerminalReady(true);
        port_.clearError();
#ifdef Q_OS_LINUX
        // The port is opened on the thread that waits on it: let that
        // thread's timed waits end when asked, not up to 50 us later.
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
        return {};
    }

    bool isOpen() const override { return port_.isOpen(); }

    void close() override { port_.close(); }

    core::Result<void> purge() override {
        if (!port_.isOpen()) return fail(std::string(kPortNotOpen));
        port_.clear(QSerialPort::AllDirections);
        // Drop what the driver had handed over but was not read yet.
        pullInput();
        port_.readAll();
        port_.clearError();
        return {};
    }

    core::Result<void> write(std::string_view bytes) override {
        if (!port_.isOpen()) return fail(std::string(kPortNotOpen));
        const qint64 written = port_.write(bytes.data(), static_cast<qint64>(bytes.size()));
        if (written != static_cast<qint64>(bytes.size())) return fail(std::string(kWriteError));
        // A write that has not left within a second counts as sent; the
        // reply wait decides.
        QElapsedTimer timer;
        timer.start();
        while (port_.bytesToWrite() > 0 && timer.elapsed() < 1000) {
            if (!port_.waitForBytesWritten(static_cast<int>(1000 - timer.elapsed()))) {
                if (hardError()) return fail(std::string(kWriteError));
                port_.clearError();
                break;
            }
        }
        return {};
    }

    int bytesWaiting() override {
        if (!port_.isOpen()) return -1;
        if (!pullInput()) return -1;
        return static_cast<int>(std::min<qint64>(port_.bytesAvailable(), 1 << 30));
    }

    core::Result<std::string> read(std::size_t maxBytes) override {
        if (!port_.isOpen()) return fail(std::string(kPortNotOpen));
        if (!pullInput()) return fail(std::string(kReadError));
        const QByteArray data = port_.read(static_cast<qint64>(maxBytes));
        return std::string(data.constData(), static_cast<std::size_t>(data.size()));
    }

    core::Result<bool> waitForInput(std::chrono::milliseconds timeout) override {
        if (!port_.isOpen()) return fail(std::string(kPortNotOpen));
        // Counted before pulling: bytes that reached the driver since the
        // caller last looked are new to the caller. Counting them as old
        // would leave the caller waiting for bytes that already came, for
        // the whole time-out (the end of a data answer lost for 100 ms).
        const qint64 before = port_.bytesAvailable();
        if (!pullInput()) return fail(std::string(kReadError));
        if (port_.bytesAvailable() > before) return true;
        // The deadline is kept to the nanosecond: a reply ends after a quiet
        // period of whole milliseconds, and rounding the time left to whole
        // milliseconds at every wake-up would stretch each one.
        const auto deadline = SteadyClock::now() + timeout;
        for (;;) {
            auto ready = waitReadable(deadline);
            if (!ready) return std::unexpected(ready.error());
            if (!*ready) return false;
            if (!pullInput()) return fail(std::string(kReadError));
            if (port_.bytesAvailable() > before) return true;
        }
    }

private:
    static std::unexpected<core::Error> fail(std::string text) { return core::fail(std::move(text)); }

    std::string openErrorText(const std::string& name) const {
        std::string text(kOpenError);
        text += name;
        // Held by another program or refused for lack of permission: say so.
        const std::string reason = core::util::serialPortRefusal(name, 0, port_.errorString().toStdString());
        if (!reason.empty()) text += " (" + reason + ")";
        return text;
    }

    // An error other than a time-out means the line is gone (adapter
    // removed, pseudo-terminal closed).
    bool hardError() const {
        const auto e = port_.error();
        return e != QSerialPort::NoError && e != QSerialPort::TimeoutError &&
               e != QSerialPort::UnsupportedOperationError;
    }

    // Waits until the driver has input for us or `deadline` passes; false on
    // time-out. Readiness is not yet input in the port's buffer: pullInput
    // takes it.
    core::Result<bool> waitReadable(SteadyClock::time_point deadline) {
#ifdef Q_OS_UNIX
        pollfd line{static_cast<int>(port_.handle()), POLLIN, 0};
        for (;;) {
            const auto left = deadline - SteadyClock::now();
            if (left <= SteadyClock::duration::zero()) return false;
            const auto sleep = left > kPolledFinish ? left - kPolledFinish : SteadyClock::duration::zero();
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sleep);
            const timespec span{static_cast<time_t>(seconds.count()),
                                static_cast<long>(std::chrono::nanoseconds(sleep - seconds).count())};
            line.revents = 0;
            const int ready = ::ppoll(&line, 1, &span, nullptr);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return fail(std::string(kReadError));
            }
            if (ready == 0) continue;
            if (line.revents & POLLIN) return true;
            // A hang-up or an error without data: the line is gone.
            return fail(std::string(kReadError));
        }
#else
        for (;;) {
            const auto left = deadline - SteadyClock::now();
            if (left <= SteadyClock::duration::zero()) return false;
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(left);
            if (port_.waitForReadyRead(static_cast<int>(wait.count()))) return true;
            if (hardError()) return fail(std::string(kReadError));
            port_.clearError();
        }
#endif
    }

    // Moves what the driver holds into the port's buffer without waiting.
    bool pullInput() {
        if (port_.waitForReadyRead(0)) return true;
        if (hardError()) return false;
        port_.clearError();
        return true;
    }

    QSerialPort port_;
};

}  // namespace

std::unique_ptr<SerialPort> makeQtSerialPort() { return std::make_unique<QtSerialPort>(); }

std::unique_ptr<SerialPort> makeSystemSerialPort() { return makeQtSerialPort(); }

}  // namespace kelvaro::link
