#pragma once

#ifndef _WIN32
#include <QSerialPort>
#else
#include <memory>

#include "link/serial_port.h"
#endif

#include "configurator/common/app_services.h"

namespace kelvaro::configurator {

#ifndef _WIN32
// Serial ports through Qt SerialPort. The port list is the platform's list of
// serial devices; the test port is opened exclusively (on POSIX with a lock
// file and TIOCEXCL), so a port held by another program fails the test.
class QtSerialPortService final : public SerialPortService {
public:
    QList<SerialPortEntry> availablePorts() override;
    PortOpenResult openTestPort(const QString& systemLocation) override;
    void closeTestPort() override;
    bool testPortOpen() const override;

private:
    QSerialPort port_;
};
using SystemSerialPortService = QtSerialPortService;
#else
// Serial ports through the Win32 serial API (the Windows build has no Qt
// SerialPort): the list comes from probing COM1...COM256, and the test port
// is opened exclusively, as Windows opens every COM port.
class WinSerialPortService final : public SerialPortService {
public:
    QList<SerialPortEntry> availablePorts() override;
    PortOpenResult openTestPort(const QString& systemLocation) override;
    void closeTestPort() override;
    bool testPortOpen() const override;

private:
    std::unique_ptr<link::SerialPort> port_;
};
using SystemSerialPortService = WinSerialPortService;
#endif

// The ICMP echo module of this program.
class SystemIcmpEcho final : public IcmpEchoService {
public:
    Outcome echo(const QString& address, const QByteArray& payload, int timeoutMs) override;
};

// RunAndWait of the workspace, without a time limit.
class SystemProgramRunner final : public ProgramRunner {
public:
    ProgramRun runAndWait(const QString& program, const QStringList& arguments) override;
};

// The user's default browser.
class DesktopWebPage final : public WebPageService {
public:
    void open(const QUrl& url) override;
};

}  // namespace kelvaro::configurator
