// bench_update_speed: runs "Ser_48213_Update --no-window" with FW FR PW PR on
// a 131072-byte firmware and a 16384-byte bank.bin against kelvaro-devsim
// pacing its line at 115200 baud, and compares the elapsed time with the
// least the job can take: every character on the wire at 11520 characters
// per second, plus the fixed waits of the automatic update.
//
//   bench_update_speed [--firmware BYTES] [--bank BYTES]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kCharsPerSecond = 11520.0;
// 300 ms start, 1200 ms Init, 50 ms protection, 500 ms after INIT, 500 ms
// after the firmware write, 500 ms after the firmware stage, 500 ms after
// the project write, 500 ms before the final reset.
constexpr double kFixedWaitsMs = 4050.0;
constexpr long kBlock = 128;
constexpr long kWriteBlockChars = 273 + 7;  // request, acknowledgement
constexpr long kReadBlockChars = 15 + 258;  // request, data answer
// What an acknowledgement may cost beyond its characters: the brief drain
// of whatever the device sends after its "O.K.".
constexpr double kAckDrainMs = 1.0;

// The machine's load average over the last minute, for judging a figure
// taken while other work runs.
QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

QString program(const char* name) {
    return QDir(QStringLiteral(KELVARO_BIN_DIR)).filePath(QString::fromLatin1(name));
}

bool writePattern(const QString& path, long size, int seed) {
    QByteArray bytes(size, '\0');
    for (long i = 0; i < size; ++i) {
        bytes[static_cast<qsizetype>(i)] = static_cast<char>((i * 131 + seed + (i >> 8)) & 0xFF);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == size;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    long firmwareSize = 131072;
    long bankSize = 16384;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--firmware")) firmwareSize = args[i + 1].toLong();
        else if (args[i] == QLatin1String("--bank")) bankSize = args[i + 1].toLong();
    }

    QTemporaryDir dir;
    const QString firmware = dir.filePath(QStringLiteral("sim48213.sim"));
    const QString bin = dir.filePath(QStringLiteral("bin")) + QLatin1Char('/');
    if (!QDir(dir.path()).mkpath(QStringLiteral("bin")) || !writePattern(firmware, firmwareSize, 1) ||
        !writePattern(bin + QStringLiteral("bank.bin"), bankSize, 2)) {
        std::fprintf(stderr, "cannot write the images in %s\n", qPrintable(dir.path()));
        return 1;
    }

    QProcess devsim;
    devsim.start(program("kelvaro-devsim"), {QStringLiteral("--line-rate")});
    if (!devsim.waitForStarted(5000)) {
        std::fprintf(stderr, "cannot start kelvaro-devsim: %s\n", qPrintable(devsim.errorString()));
        return 1;
    }
    while (!devsim.canReadLine() && devsim.state() == QProcess::Running) {
        devsim.waitForReadyRead(5000);
    }
    const QString port = QString::fromLocal8Bit(devsim.readLine()).trimmed();

    QProcess updater;
    QElapsedTimer clock;
    clock.start();
    updater.start(program("Ser_48213_Update"),
                  {port, QStringLiteral("FW"), QStringLiteral("FR"), QStringLiteral("PW"), QStringLiteral("PR"),
                   firmware, bin, QStringLiteral("--no-window")});
    const bool ended = updater.waitForFinished(600000);
    const double elapsedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    devsim.terminate();
    devsim.waitForFinished(10000);

    const QString out = QString::fromLocal8Bit(updater.readAllStandardOutput());
    if (!ended || updater.exitCode() != 0) {
        std::fprintf(stderr, "the update did not end OK (exit %d):\n%s\n%s", updater.exitCode(), qPrintable(out),
                     qPrintable(QString::fromLocal8Bit(updater.readAllStandardError())));
        return 1;
    }

    const long blocks = (firmwareSize + kBlock - 1) / kBlock + (bankSize + kBlock - 1) / kBlock;
    const long chars = blocks * (kWriteBlockChars + kReadBlockChars) + kReadBlockChars;  // + protection query
    const double lineMs = static_cast<double>(chars) / kCharsPerSecond * 1000.0;
    const double boundMs = lineMs + kFixedWaitsMs;
    std::printf("firmware %ld bytes, bank.bin %ld bytes: %ld blocks each way, %ld characters on the wire\n",
                firmwareSize, bankSize, blocks, chars);
    std::printf("elapsed  %10.0f ms\n", elapsedMs);
    std::printf("bound    %10.0f ms  (line %.0f ms + fixed waits %.0f ms)\n", boundMs, lineMs, kFixedWaitsMs);
    std::printf("ratio    %10.3f  (goal <= 1.08)\n", elapsedMs / boundMs);
    // Not in the bound: each acknowledgement ends with a drain of at most
    // about a millisecond.
    const double drainMs = static_cast<double>(blocks) * kAckDrainMs;
    std::printf("floor    %10.3f  (bound + up to %.0f ms of drain after %ld acknowledgements)\n",
                (boundMs + drainMs) / boundMs, drainMs, blocks);
    std::printf("load     %s  (load average over 1, 5, 15 minutes at the end)\n", qPrintable(loadAverage()));
    std::fputs(qPrintable(QString::fromLocal8Bit(devsim.readAllStandardError())), stdout);
    return 0;
}
