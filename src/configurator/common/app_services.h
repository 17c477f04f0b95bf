#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QUrl;
class QWidget;

namespace kelvaro::configurator {

// The seams of the main window and the update front-ends towards the
// machine: serial ports, ICMP echo, starting a program, the web browser.
// The real implementations are in qt_app_services.h; tests pass fakes.

// One serial port of the machine: the name shown to the user ("COM3",
// "ttyUSB0") and the device path a program opens ("\\.\COM3",
// "/dev/ttyUSB0").
struct SerialPortEntry {
    QString name;
    QString systemLocation;
};

class SerialPortService {
public:
    virtual ~SerialPortService() = default;
    // The serial ports of the machine in ascending order.
    virtual QList<SerialPortEntry> availablePorts() = 0;
    // Opens the test port on systemLocation for reading and writing, with
    // exclusive access and DTR asserted; nothing is sent. Closes a test port
    // opened before. False when the port cannot be opened.
    virtual bool openTestPort(const QString& systemLocation) = 0;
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

// Starts a program with an argument list (no shell) and waits for its end,
// at most 150000 ms. window is the window that waits: it takes no input but
// keeps repainting meanwhile. Returns false, with the reason in *error, when
// the program could not be started.
class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;
    virtual bool runAndWait(QWidget* window, const QString& program, const QStringList& arguments, QString* error) = 0;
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
