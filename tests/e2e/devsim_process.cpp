/*
 * Starts the simulator and other programs as child processes for the end-to-end tests and collects
 * what they give back. Both simulator classes block in their constructor until the child prints
 * its first line, which becomes the port; an empty port means the start failed. Program memory
 * reaches a test only through a dump file, so stop() has to come before programMemory().
 */
#include "devsim_process.h"

#include <QDir>
#include <QFile>

namespace kelvaro::test {

QString builtProgram(const char* name) {
    return QDir(QStringLiteral(KELVARO_BIN_DIR)).filePath(QString::fromLatin1(name));
}

DevsimProcess::DevsimProcess(QStringList options) {
    options << QStringLiteral("--dump-area00") << dir_.filePath(QStringLiteral("area00.bin"));
    process_.start(builtProgram("kelvaro-devsim"), options);
    if (!process_.waitForStarted(5000)) {
        errors_ = process_.errorString();
        return;
    }
    // The first line of its output names the port.
    while (!process_.canReadLine() && process_.state() == QProcess::Running) {
        // Five seconds limit one wait, not the loop, which runs until a whole line is there or the
        // program has ended. In the latter case readLine() may give nothing and started() is then
        // false.
        process_.waitForReadyRead(5000);
    }
    port_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
}

// Ends a child that stop() was not called for or could not end in time.
DevsimProcess::~DevsimProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// A nonzero exit code gives false too, but by then errors() and the dump are already filled in for
// the test to look at.
bool DevsimProcess::stop() {
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        return false;
    }
    errors_ = QString::fromLocal8Bit(process_.readAllStandardError());
    QFile dump(dir_.filePath(QStringLiteral("area00.bin")));
    if (!dump.open(QIODevice::ReadOnly)) {
        return false;
    }
    area00_ = dump.readAll();
    return process_.exitCode() == 0;
}

QByteArray DevsimProcess::programMemory(std::uint32_t address, int length) const {
    // The address is the offset in the dump. A range past its end comes back shorter: 16 bytes
    // from 0x100 of a 260-byte dump give 4.
    return area00_.mid(static_cast<qsizetype>(address), length);
}

MbusSimProcess::MbusSimProcess(const QString& dir, QStringList options, Transport transport) {
    options.prepend(dir);
    // Prepended after the folder so that it lands before it: --mbus DIR, then the caller's
    // options.
    options.prepend(QStringLiteral("--mbus"));
    if (transport == Transport::Tcp) options << QStringLiteral("--tcp") << QStringLiteral("127.0.0.1:0");
    process_.start(builtProgram("kelvaro-devsim"), options);
    if (!process_.waitForStarted(5000)) return;
    // The first line of its output names the port.
    while (!process_.canReadLine() && process_.state() == QProcess::Running) process_.waitForReadyRead(5000);
    port_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
}

MbusSimProcess::~MbusSimProcess() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
}

ProgramRun runProgram(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        run.err = QStringLiteral("did not end in time");
        return run;
    }
    // A crashed program has no meaningful exit code, so it gets -1, as one that timed out does;
    // only the latter has the fixed text in err.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

}  // namespace kelvaro::test
