#pragma once

#ifndef _WIN32
#include <QSerialPort>
#else
#include <memory>

#include "core/mbus_wire/byte_port.h"
#endif

#include <mutex>

#include "configurator/common/app_services.h"
#include "core/workspace/run_and_wait.h"

namespace kelvaro::configurator {

// The system's serial ports. The list and the test port come from Qt
// SerialPort on Linux: the test port is opened exclusively (with a lock file
// and TIOCEXCL), so a port held by another program fails the test. Windows
// has no Qt SerialPort here: the list comes from probing COM1...COM256 and
// the test port is the link's serial line (Windows opens every COM port
// exclusively).
class SystemSerialPortService final : public SerialPortService {
public:
    QList<SerialPortEntry> availablePorts() override;
    PortOpenResult openTestPort(const QString& systemLocation) override;
    void closeTestPort() override;
    bool testPortOpen() const override;

private:
#ifndef _WIN32
    QSerialPort port_;
#else
    std::unique_ptr<core::mbus_wire::BytePort> port_;
#endif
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
