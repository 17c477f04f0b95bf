// kelvaro mbus against files and against kelvaro-devsim --mbus: ten meters
// of real answers at 2400 baud, two of them with identifications that
// differ in the last digit, behind a plain and an echoing converter.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QtTest>

#include "devsim_process.h"

using kelvaro::test::builtProgram;
using kelvaro::test::runProgram;

namespace {

const QString kFrames = QStringLiteral(KELVARO_TEST_DATA_DIR "/mbus_frames");
const QString kBus = QStringLiteral(KELVARO_TEST_DATA_DIR "/mbus_bus");

// kelvaro-devsim --mbus on a pseudo-terminal of its own.
class MbusSim {
public:
    explicit MbusSim(QStringList options) {
        process_.start(builtProgram("kelvaro-devsim"), QStringList{"--mbus", kBus} + options);
        if (!process_.waitForStarted(5000)) return;
        while (!process_.canReadLine() && process_.state() == QProcess::Running) process_.waitForReadyRead(5000);
        port_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    ~MbusSim() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
    }
    const QString& port() const { return port_; }

private:
    QProcess process_;
    QString port_;
};

QJsonObject jsonOf(const kelvaro::test::ProgramRun& run) {
    return QJsonDocument::fromJson(run.out.toUtf8()).object();
}

QSet<QString> foundIds(const QJsonObject& scan) {
    QSet<QString> ids;
    for (const auto& m : scan["meters"].toArray()) ids.insert(m.toObject()["id"].toString());
    return ids;
}

const QSet<QString> kTenMeters = {"00182007", "00182008", "11100091", "11127667", "11216301",
                                  "11490378", "24011561", "24083345", "21050076", "06855817"};

}  // namespace

class E2eMbusTest : public QObject {
    Q_OBJECT

private slots:
    void decodeGivesTheDocumentedJson() {
        const auto run = runProgram(builtProgram("kelvaro"),
                                    {"mbus", "decode", kFrames + "/meters/kamstrup_multical_601.hex", "--json"});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject a = jsonOf(run);
        QCOMPARE(a["id"].toString(), QStringLiteral("06855817"));
        QCOMPARE(a["manufacturer"].toString(), QStringLiteral("KAM"));
        QCOMPARE(a["version"].toInt(), 8);
        QCOMPARE(a["medium"].toInt(), 4);
        QCOMPARE(a["access_number"].toInt(), 4);
        QCOMPARE(a["status"].toInt(), 0);
        QVERIFY(a["error"].isNull());
        const QJsonObject energy = a["records"].toArray()[1].toObject();
        QCOMPARE(energy["function"].toString(), QStringLiteral("instantaneous"));
        QCOMPARE(energy["storage"].toInt(), 0);
        QCOMPARE(energy["tariff"].toInt(), 0);
        QCOMPARE(energy["subunit"].toInt(), 0);
        QCOMPARE(energy["quantity"].toString(), QStringLiteral("Energy"));
        QCOMPARE(energy["unit"].toString(), QStringLiteral("Wh"));
        QCOMPARE(energy["value"].toDouble(), 37351000.0);
        QCOMPARE(energy["dif"].toString(), QStringLiteral("04"));
        QCOMPARE(energy["vif"].toString(), QStringLiteral("06"));
        QVERIFY(energy["vife"].toArray().isEmpty());
        QVERIFY(energy["text"].isNull());
        QCOMPARE(energy["variable"].toObject()["Type"].toInt(), 0);
        QCOMPARE(a["records"].toArray()[4].toObject()["unit"].toString(), QStringLiteral("°C"));
    }

    void aDamagedFrameExitsWithOneAndKeepsWhatDecoded() {
        const auto run = runProgram(builtProgram("kelvaro"),
                                    {"mbus", "decode", kFrames + "/errors/premature_end_of_data2.hex", "--json"});
        QCOMPARE(run.exitCode, 1);
        const QJsonObject a = jsonOf(run);
        QCOMPARE(a["records"].toArray().size(), 2);
        QVERIFY(a["error"].toString().startsWith("offset 32: "));
        QVERIFY(run.err.contains("offset 32: "));
        const auto busy = runProgram(builtProgram("kelvaro"), {"mbus", "decode", kFrames + "/errors/application_busy.hex"});
        QCOMPARE(busy.exitCode, 1);
        QVERIFY(busy.err.contains("application busy"));
        QCOMPARE(runProgram(builtProgram("kelvaro"), {"mbus", "decode"}).exitCode, 2);
    }

    // Empty addresses cost their time-outs: the primary scan covers 0 to 12
    // (ten meters, three empty addresses), and the secondary scans go
    // without retries, so the whole test stays under a minute.
    void scansFindAllTenMeters() {
        MbusSim plain({"--baud", "2400"});
        QVERIFY(!plain.port().isEmpty());
        auto primary = runProgram(builtProgram("kelvaro"), {"mbus", "scan", plain.port(), "--first", "0", "--last",
                                                            "12", "--json"});
        QCOMPARE(primary.exitCode, 0);
        QCOMPARE(foundIds(jsonOf(primary)), kTenMeters);
        QCOMPARE(jsonOf(primary)["meters"].toArray()[0].toObject()["primary_address"].toInt(), 1);

        MbusSim echoing({"--baud", "2400", "--echo"});
        auto secondary =
            runProgram(builtProgram("kelvaro"), {"mbus", "scan", echoing.port(), "--secondary", "--retries", "0", "--json"});
        QCOMPARE(secondary.exitCode, 0);
        QCOMPARE(foundIds(jsonOf(secondary)), kTenMeters);
        QVERIFY(jsonOf(secondary)["unresolved"].toArray().isEmpty());
    }

    void readGivesTheRecordsOfDecode() {
        MbusSim echoing({"--baud", "2400", "--echo"});
        const std::pair<QString, QString> meters[] = {{"10", "kamstrup_multical_601"},
                                                      {"00182008", "GWF-MTKcoder-twin"},
                                                      {"7", "ELV-Elvaco-CMa10"}};
        for (const auto& [address, file] : meters) {
            const auto read = runProgram(builtProgram("kelvaro"), {"mbus", "read", echoing.port(), address, "--json"});
            QCOMPARE(read.exitCode, 0);
            const auto decode = runProgram(builtProgram("kelvaro"), {"mbus", "decode", kBus + "/" + file + ".hex", "--json"});
            QCOMPARE(jsonOf(read)["records"], jsonOf(decode)["records"]);
            QCOMPARE(jsonOf(read)["id"], jsonOf(decode)["id"]);
        }
        const auto nobody = runProgram(builtProgram("kelvaro"), {"mbus", "read", echoing.port(), "99", "--retries", "0"});
        QCOMPARE(nobody.exitCode, 1);
        QVERIFY(nobody.err.contains("no answer from the meter"));
    }
};

QTEST_GUILESS_MAIN(E2eMbusTest)
#include "e2e_mbus_test.moc"
