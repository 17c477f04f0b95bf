#include "configurator/common/qt_app_services.h"

#include <QCollator>
#include <QDesktopServices>
#include <QSerialPortInfo>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "configurator/common/blocking_work.h"
#include "configurator/common/path_text.h"
#include "configurator/net/icmp_echo.h"
#include "core/workspace/run_and_wait.h"

namespace kelvaro::configurator {

QList<SerialPortEntry> QtSerialPortService::availablePorts() {
    QList<SerialPortEntry> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append({info.portName(), info.systemLocation()});
    // COM2 before COM10, ttyS1 before ttyUSB0.
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(ports.begin(), ports.end(), [&collator](const SerialPortEntry& a, const SerialPortEntry& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return ports;
}

bool QtSerialPortService::openTestPort(const QString& systemLocation) {
    closeTestPort();
    if (systemLocation.isEmpty()) return false;
    port_.setPortName(systemLocation);
    if (!port_.open(QIODevice::ReadWrite)) return false;
    // The device's boot loader wants DTR; a line without modem control
    // (a pseudo-terminal, some adapters) cannot set it and is still usable.
    port_.setDataTerminalReady(true);
    port_.clearError();
    return true;
}

void QtSerialPortService::closeTestPort() {
    if (port_.isOpen()) port_.close();
    port_.clearError();
}

bool QtSerialPortService::testPortOpen() const {
    return port_.isOpen();
}

IcmpEchoService::Outcome SystemIcmpEcho::echo(const QString& address, const QByteArray& payload, int timeoutMs) {
    const auto result = net::sendEcho(address.toStdString(), std::string_view(payload.constData(), payload.size()),
                                      std::chrono::milliseconds(timeoutMs));
    switch (result.status) {
        case net::EchoStatus::Reply:
            return Outcome::Reply;
        case net::EchoStatus::NoReply:
            return Outcome::NoReply;
        case net::EchoStatus::Failed:
            break;
    }
    return Outcome::Failed;
}

bool SystemProgramRunner::runAndWait(QWidget* window, const QString& program, const QStringList& arguments,
                                     QString* error) {
    std::vector<std::string> args;
    for (const QString& argument : arguments) args.push_back(argument.toStdString());
    core::Result<core::workspace::RunOutcome> outcome = core::workspace::RunOutcome::Ended;
    runBlockingWork(window, [&] { outcome = core::workspace::RunAndWait(toPath(program), args); });
    if (outcome) return true;
    if (error) *error = fromUtf8(outcome.error().message);
    return false;
}

void DesktopWebPage::open(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

}  // namespace kelvaro::configurator
