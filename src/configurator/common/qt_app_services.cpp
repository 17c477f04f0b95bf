/*
 * Connects the configurator's service interfaces to the serial link, the ICMP module, the program
 * starter and the desktop browser. Port and program failures come back as result values carrying
 * the lower layer's message. Two classes keep state: the port service owns its test port until it
 * is closed or replaced, and the program runner shares a stop request between a running call and
 * stop().
 */
#include "configurator/common/qt_app_services.h"

#include <QDesktopServices>
#include <QUrl>

#include <chrono>
#include <string>
#include <vector>

#include "configurator/common/path_text.h"
#include "configurator/net/icmp_echo.h"
#include "core/util/serial_port_name.h"
#include "core/workspace/run_and_wait.h"
#include "link/arm_usb.h"
#include "link/port_list.h"

namespace kelvaro::configurator {

QList<SerialPortEntry> SystemSerialPortService::availablePorts() {
    QList<SerialPortEntry> ports;
    for (const link::PortInfo& info : link::availableSerialPorts())
        ports.append({qText(info.name), qText(info.systemLocation), qText(info.description)});
    return ports;
}

PortOpenResult SystemSerialPortService::openTestPort(const QString& systemLocation) {
    // The old port goes first because ports are opened exclusively: testing the same location
    // twice would otherwise collide with our own open port. It also makes an empty location simply
    // close the port.
    closeTestPort();
    if (systemLocation.isEmpty()) return {};
    auto opened = link::openBootLoaderPort(utf8Text(systemLocation));
    if (!opened) return {false, qText(opened.error().message)};
    port_ = std::move(*opened);
    return {true, {}};
}

void SystemSerialPortService::closeTestPort() {
    port_.reset();
}

bool SystemSerialPortService::testPortOpen() const {
    return port_ != nullptr;
}

IcmpEchoService::Outcome SystemIcmpEcho::echo(const QString& address, const QByteArray& payload, int timeoutMs) {
    const auto result = net::sendEcho(utf8Text(address), std::string_view(payload.constData(), payload.size()),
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

ProgramRun SystemProgramRunner::runAndWait(const QString& program, const QStringList& arguments) {
    std::vector<std::string> args;
    for (const QString& argument : arguments) args.push_back(utf8Text(argument));
    ProgramRun run;
    // The request lives on this call's stack, and running_ points to it only between the two
    // locked blocks. Clearing the pointer before returning keeps stop() from writing to a dead
    // object. There is one pointer, so a runner takes one run at a time.
    core::workspace::StopRequest stop;
    {
        // The lock covers the pointer only; held across the run, it would block stop() until the
        // program had ended.
        std::lock_guard guard(lock_);
        running_ = &stop;
    }
    const auto outcome = core::workspace::RunAndWait(toPath(program), args, false, core::workspace::kNoTimeLimit, {},
                                                     &run.exitCode, &stop);
    {
        std::lock_guard guard(lock_);
        running_ = nullptr;
    }
    run.started = outcome.has_value();
    if (!outcome) run.error = qText(outcome.error().message);
    run.stopped = outcome && *outcome == core::workspace::RunOutcome::Stopped;
    return run;
}

void SystemProgramRunner::stop() {
    std::lock_guard guard(lock_);
    // With no run under way the request is dropped, not kept for the next run.
    if (running_) running_->requested = true;
}

void DesktopWebPage::open(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

}  // namespace kelvaro::configurator
