#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>

namespace kelvaro::test {

// A kelvaro-devsim program on a pseudo-terminal of its own, dumping its
// memory into a temporary folder when it stops.
class DevsimProcess {
public:
    explicit DevsimProcess(QStringList options = {});
    ~DevsimProcess();

    bool started() const { return !port_.isEmpty(); }
    const QString& port() const { return port_; }
    // Ends the simulator (as Ctrl+C would) and reads its memory dumps.
    bool stop();
    // Bytes of area 00 (program memory) after stop().
    QByteArray programMemory(std::uint32_t address, int length) const;
    QString errors() const { return errors_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    QString port_;
    QByteArray area00_;
    QString errors_;
};

// kelvaro-devsim --mbus DIR: the simulated bus behind a level converter on
// a pseudo-terminal, or with Transport::Tcp behind a serial-to-Ethernet
// converter on 127.0.0.1 at a free port. port() is what a master opens:
// the pseudo-terminal's path or "tcp://127.0.0.1:PORT".
class MbusSimProcess {
public:
    enum class Transport { PseudoTerminal, Tcp };

    MbusSimProcess(const QString& dir, QStringList options, Transport transport = Transport::PseudoTerminal);
    ~MbusSimProcess();

    const QString& port() const { return port_; }

private:
    QProcess process_;
    QString port_;
};

// Runs a program to its end; output and exit code.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};
ProgramRun runProgram(const QString& program, const QStringList& arguments, int timeoutMs = 120000);

// Path of a program built beside the updater.
QString builtProgram(const char* name);

}  // namespace kelvaro::test
