// The serial port over Qt SerialPort. The link creates it on its worker
// thread and uses it there only, so it never crosses threads. No event loop
// runs on the worker: input is pulled in with waitForReadyRead.

#include <QElapsedTimer>
#include <QSerialPort>

#include <algorithm>

#include "link/messages.h"
#include "link/serial_port.h"

namespace kelvaro::link {

namespace {

class QtSerialPort final : public SerialPort {
public:
    core::Result<void> open(const std::string& name) override {
        port_.close();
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
        if (!pullInput()) return fail(std::string(kReadError));
        const qint64 before = port_.bytesAvailable();
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const qint64 left = timeout.count() - timer.elapsed();
            if (left <= 0) return false;
            if (port_.waitForReadyRead(static_cast<int>(left))) {
                if (port_.bytesAvailable() > before) return true;
                continue;
            }
            if (hardError()) return fail(std::string(kReadError));
            port_.clearError();
        }
    }

private:
    static std::unexpected<core::Error> fail(std::string text) { return core::fail(std::move(text)); }

    std::string openErrorText(const std::string& name) const {
        std::string text(kOpenError);
        text += name;
        const std::string reason = port_.errorString().toStdString();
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

}  // namespace kelvaro::link
