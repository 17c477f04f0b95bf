#pragma once

#include <memory>
#include <mutex>

#include "configurator/common/app_services.h"
#include "core/mbus_wire/byte_port.h"
#include "core/workspace/run_and_wait.h"

namespace kelvaro::configurator {

// The system's serial ports: the link's list (/sys/class/tty on Linux,
// COM1...COM256 probed on Windows) and, as the test port, the link's own
// serial line opened as the boot loader wants it: exclusively (a lock file
// and TIOCEXCL on Linux; Windows opens every COM port exclusively), so a port
// held by another program fails the test with the reason.
class SystemSerialPortService final : public SerialPortService {
public:
    QList<SerialPortEntry> availablePorts() override;
    PortOpenResult openTestPort(const QString& systemLocation) override;
    void closeTestPort() override;
    bool testPortOpen() const override;

private:
    std::unique_ptr<core::mbus_wire::BytePort> port_;
};

// The ICMP echo module of this program.
class SystemIcmpEcho final : public IcmpEchoService {
public:
    Outcome echo(const QString& address, const QByteArray& payload, int timeoutMs) override;
};

// RunAndWait of the workspace, without a time limit; stop() asks the
// program to end and kills it when it does not.
class SystemProgramRunner final : public ProgramRunner {
public:
    ProgramRun runAndWait(const QString& program, const QStringList& arguments) override;
    void stop() override;

private:
    std::mutex lock_;
    core::workspace::StopRequest* running_ = nullptr;  // the stop of the run under way
};

// The user's default browser.
class DesktopWebPage final : public WebPageService {
public:
    void open(const QUrl& url) override;
};

}  // namespace kelvaro::configurator
