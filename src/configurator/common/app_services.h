#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QUrl;

namespace kelvaro::configurator {

// The seams of the main window and the update front-ends towards the
// machine: serial ports, ICMP echo, starting a program, the web browser.
// The real implementations are in qt_app_services.h; tests pass fakes.

// One serial port of the machine: the name shown to the user ("COM3",
// "ttyUSB0"), the device path a program opens ("\\.\COM3",
// "/dev/ttyUSB0") and what the system says the port is, when it says
// anything (a USB adapter's product name).
struct SerialPortEntry {
    QString name;
    QString systemLocation;
    QString description = {};
};

// How opening the test port went: open, or the reason it is not, in the
// system's words (or the permission text when the user lacks the right).
struct PortOpenResult {
    bool open = false;
    QString reason;
};

class SerialPortService {
public:
    virtual ~SerialPortService() = default;
    // The serial ports of the machine, in no particular order.
    virtual QList<SerialPortEntry> availablePorts() = 0;
    // Opens the test port on systemLocation for reading and writing, with
    // exclusive access and DTR asserted; nothing is sent. Closes a test port
    // opened before.
    virtual PortOpenResult openTestPort(const QString& systemLocation) = 0;
    // Closes the test port when it is open; errors are ignored.
    virtual void closeTestPort() = 0;
    virtual bool testPortOpen() const = 0;
};

// One ICMP echo request. Called from a worker thread, never from the window's
// thread, so an implementation must not touch widgets.
class IcmpEchoService {
public:
    enum class Outcome { Reply, NoReply, Failed };
    virtual ~IcmpEchoService() = default;
    // Sends one echo request to address carrying payload and waits up to
    // timeoutMs for its reply.
    virtual Outcome echo(const QString& address, const QByteArray& payload, int timeoutMs) = 0;
};

// How a run of a program ended: started or not (with the reason), its exit
// code once it has ended, and whether it was ended by stop().
struct ProgramRun {
    bool started = false;
    int exitCode = -1;
    QString error = {};
    bool stopped = false;
};

// Starts a program with an argument list (no shell) and waits for its end,
// without a time limit: an update takes as long as the device needs.
// runAndWait is called from a worker thread (see runInBackground), never
// from the window's thread, so an implementation must not touch widgets.
class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;
    virtual ProgramRun runAndWait(const QString& program, const QStringList& arguments) = 0;
    // From the window's thread: ends the program that a runAndWait under way
    // waits for, which then returns with stopped set. Nothing happens when
    // no program runs.
    virtual void stop() = 0;
};

// Opens a web page in the user's browser. Failures are not reported.
class WebPageService {
public:
    virtual ~WebPageService() = default;
    virtual void open(const QUrl& url) = 0;
};

struct AppServices {
    SerialPortService& ports;
    IcmpEchoService& echo;
    ProgramRunner& programs;
    WebPageService& web;
};

}  // namespace kelvaro::configurator
