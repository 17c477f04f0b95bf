// kelvaro mbus through a serial-to-Ethernet converter: kelvaro-devsim
// --mbus DIR --tcp 127.0.0.1:0 and the port tcp://127.0.0.1:PORT it prints.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include "devsim_process.h"

using kelvaro::test::builtProgram;
using kelvaro::test::MbusSimProcess;
using kelvaro::test::runProgram;

namespace {

const QString kBus = QStringLiteral(KELVARO_TEST_DATA_DIR "/mbus_bus");

QJsonObject jsonOf(const kelvaro::test::ProgramRun& run) { return QJsonDocument::fromJson(run.out.toUtf8()).object(); }

}  // namespace

class E2eMbusTcpTest : public QObject {
    Q_OBJECT

private slots:
    // A scan finds the ten meters and a read gives the records of the
    // meter's answer file. The scan allows for a simulator the system runs
    // late, as the serial tests do; the read has the network's own
    // allowance and its retries.
    void scanAndReadThroughTheConverter() {
        MbusSimProcess sim(kBus, {"--baud", "2400"}, MbusSimProcess::Transport::Tcp);
        QVERIFY2(QRegularExpression("^tcp://127\\.0\\.0\\.1:[1-9][0-9]*$").match(sim.port()).hasMatch(),
                 qPrintable(sim.port()));
        const auto kelvaro = builtProgram("kelvaro");
        const auto scan =
            runProgram(kelvaro, {"mbus", "scan", sim.port(), "--first", "0", "--last", "12", "--json", "--latency", "300"});
        QVERIFY2(scan.exitCode == 0, qPrintable(scan.err));
        QSet<QString> ids;
        for (const auto& m : jsonOf(scan)["meters"].toArray()) ids.insert(m.toObject()["id"].toString());
        QCOMPARE(ids.size(), 10);
        QVERIFY(ids.contains("06855817"));

        const auto read = runProgram(kelvaro, {"mbus", "read", sim.port(), "10", "--json"});
        QVERIFY2(read.exitCode == 0, qPrintable(read.err));
        const auto decode = runProgram(kelvaro, {"mbus", "decode", kBus + "/kamstrup_multical_601.hex", "--json"});
        QCOMPARE(jsonOf(read)["records"], jsonOf(decode)["records"]);
        QCOMPARE(jsonOf(read)["id"].toString(), QStringLiteral("06855817"));
    }

    // --close-after: the converter closes the connection in the middle of
    // the scan, which stops with the reason; a port name that is no network
    // address is refused before anything is sent.
    void aConverterThatGoesAwayAndABadAddress() {
        MbusSimProcess sim(kBus, {"--close-after", "6"}, MbusSimProcess::Transport::Tcp);
        QVERIFY(!sim.port().isEmpty());
        const auto kelvaro = builtProgram("kelvaro");
        const auto scan = runProgram(kelvaro, {"mbus", "scan", sim.port(), "--first", "0", "--last", "12"});
        QCOMPARE(scan.exitCode, 1);
        QVERIFY2(scan.err.contains("the line is lost: " + sim.port() + ": the converter closed the connection"),
                 qPrintable(scan.err));

        const auto bad = runProgram(kelvaro, {"mbus", "read", "tcp://127.0.0.1", "5"});
        QCOMPARE(bad.exitCode, 1);
        QCOMPARE(bad.err, QStringLiteral("kelvaro mbus read: tcp://127.0.0.1: the port number is missing (tcp://HOST:PORT)\n"));
        const auto usage = runProgram(builtProgram("kelvaro-devsim"), {"--mbus", kBus, "--tcp", "127.0.0.1"});
        QCOMPARE(usage.exitCode, 2);
        QVERIFY2(usage.err.startsWith("kelvaro-devsim: --tcp 127.0.0.1: the port number is missing"), qPrintable(usage.err));
    }
};

QTEST_GUILESS_MAIN(E2eMbusTcpTest)
#include "e2e_mbus_tcp_test.moc"
