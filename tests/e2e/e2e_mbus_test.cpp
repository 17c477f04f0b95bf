// kelvaro mbus against files and against kelvaro-devsim --mbus: ten meters
// of real answers at 2400 baud, two of them with identifications that
// differ in the last digit, behind a plain and an echoing converter.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "core/mbus_wire/master.h"
#include "devsim_process.h"

using kelvaro::test::builtProgram;
using kelvaro::test::runProgram;

namespace {

const QString kFrames = QStringLiteral(KELVARO_TEST_DATA_DIR "/mbus_frames");
const QString kBus = QStringLiteral(KELVARO_TEST_DATA_DIR "/mbus_bus");

// kelvaro-devsim --mbus on a pseudo-terminal of its own.
class MbusSim {
public:
    explicit MbusSim(QStringList options, const QString& dir = kBus) {
        process_.start(builtProgram("kelvaro-devsim"), QStringList{"--mbus", dir} + options);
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

// A broken line on a pseudo-terminal of the test's own: what a program
// writes is read and dropped (or echoed without end), and the line sends
// by itself, until the peer is destroyed.
class HostilePeer {
public:
    enum class Kind { AckEvery20ms, NoiseAtLineRate, EndlessEcho };

    explicit HostilePeer(Kind kind) : kind_(kind) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        port_ = QString::fromLocal8Bit(::ptsname(master_));
        // The slave side stays open here, so the master never reads a hang-up.
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }
    ~HostilePeer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    const QString& port() const { return port_; }

private:
    void run() {
        using namespace std::chrono_literals;
        std::mt19937 random(5);
        std::vector<unsigned char> last;
        std::size_t echoed = 0;
        while (!stop_) {
            unsigned char in[512];
            const ssize_t n = ::read(master_, in, sizeof in);
            if (n > 0) {
                last.assign(in, in + n);
                echoed = 0;
            }
            unsigned char out = 0;
            switch (kind_) {
            case Kind::AckEvery20ms:
                out = 0xE5;
                std::this_thread::sleep_for(20ms);
                break;
            case Kind::NoiseAtLineRate:
                out = static_cast<unsigned char>(random());
                std::this_thread::sleep_for(4583us);  // one character at 2400 baud
                break;
            case Kind::EndlessEcho:
                std::this_thread::sleep_for(4583us);
                if (last.empty()) continue;
                out = last[echoed++ % last.size()];
                break;
            }
            [[maybe_unused]] auto written = ::write(master_, &out, 1);
        }
    }

    Kind kind_;
    int master_ = -1;
    int slave_ = -1;
    QString port_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

double seconds(std::chrono::microseconds t) { return static_cast<double>(t.count()) / 1e6; }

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

    void aDamagedFrameIsIncompleteAndKeepsWhatDecoded() {
        const auto run = runProgram(builtProgram("kelvaro"),
                                    {"mbus", "decode", kFrames + "/errors/premature_end_of_data2.hex", "--json"});
        QCOMPARE(run.exitCode, 3);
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
    // (ten meters, three empty addresses), and the secondary scan probes
    // silent branches once (--quick), so the whole test stays under a minute.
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
            runProgram(builtProgram("kelvaro"), {"mbus", "scan", echoing.port(), "--secondary", "--quick", "--json"});
        QCOMPARE(secondary.exitCode, 0);
        QCOMPARE(foundIds(jsonOf(secondary)), kTenMeters);
        QVERIFY(jsonOf(secondary)["problems"].toArray().isEmpty());
        QVERIFY(jsonOf(secondary)["complete"].toBool());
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

    void argumentsOutsideTheirRangeAreUsageErrors() {
        const auto baud = runProgram(builtProgram("kelvaro"), {"mbus", "scan", "/dev/null", "--baud", "1234"});
        QCOMPARE(baud.exitCode, 2);
        QVERIFY2(baud.err.contains("1234 is not an M-Bus baud rate; use one of 300, 600, 1200, 2400, 4800, 9600, "
                                   "19200, 38400"),
                 qPrintable(baud.err));
        const auto range =
            runProgram(builtProgram("kelvaro"), {"mbus", "scan", "/dev/null", "--first", "10", "--last", "5"});
        QCOMPARE(range.exitCode, 2);
        QVERIFY(range.err.contains("--first 10 is greater than --last 5"));
    }

    // Three meters at one primary address: the address is reported with a
    // status of its own, never listed as a meter; the scan is incomplete.
    void severalMetersAtOneAddressAreReported() {
        QTemporaryDir dir;
        for (const char* name : {"GWF-MTKcoder", "GWF-MTKcoder-twin", "kamstrup_multical_601"})
            QVERIFY(QFile::copy(kBus + "/" + name + ".hex", dir.filePath(QString(name) + ".hex")));
        QFile list(dir.filePath("addresses.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("GWF-MTKcoder 5\nGWF-MTKcoder-twin 5\nkamstrup_multical_601 5\n");
        list.close();
        MbusSim sim({}, dir.path());
        const auto scan = runProgram(builtProgram("kelvaro"),
                                     {"mbus", "scan", sim.port(), "--first", "4", "--last", "6", "--json"});
        QCOMPARE(scan.exitCode, 3);
        const QJsonObject r = jsonOf(scan);
        QVERIFY(r["meters"].toArray().isEmpty());
        const QJsonObject problem = r["problems"].toArray()[0].toObject();
        QCOMPARE(problem["status"].toString(), QStringLiteral("unreadable"));
        QCOMPARE(problem["primary_address"].toInt(), 5);
        QVERIFY(scan.err.contains("address 5 answers but its data is garbled or collides — several meters at one "
                                  "address?"));
        QVERIFY(!r["complete"].toBool());
    }

    // The converter goes away in the middle of a scan: an error that names
    // the system's reason, exit 1, the meters found before it printed.
    void anUnpluggedConverterIsAFailureWithItsReason() {
        MbusSim sim({"--close-after", "6"});
        const auto scan = runProgram(builtProgram("kelvaro"), {"mbus", "scan", sim.port(), "--first", "0", "--last", "12"});
        QCOMPARE(scan.exitCode, 1);
        QVERIFY2(scan.err.contains("the line is lost: " + sim.port()), qPrintable(scan.err));
        QVERIFY(!scan.out.contains("no meters found"));
        QVERIFY(scan.out.count('\n') <= 2);  // at most meters 1 and 2 answered before
    }

    // Broken lines: each command ends within the bound it states (with a
    // generous margin for a loaded machine), with its message and exit code.
    void hostileLinesEndWithinTheirBound() {
        namespace wire = kelvaro::core::mbus_wire;
        const wire::MasterOptions options;
        const double scanBound = seconds(wire::primaryScanBound(options, 0, 20));
        const double readBound = seconds(wire::readBound(options, false));
        const std::pair<HostilePeer::Kind, const char*> peers[] = {
            {HostilePeer::Kind::AckEvery20ms, "0xE5 every 20 ms"},
            {HostilePeer::Kind::NoiseAtLineRate, "noise at line rate"},
            {HostilePeer::Kind::EndlessEcho, "endless echo"}};
        for (const auto& [kind, name] : peers) {
            HostilePeer peer(kind);
            QVERIFY(!peer.port().isEmpty());
            QElapsedTimer clock;
            clock.start();
            const auto scan = runProgram(builtProgram("kelvaro"),
                                         {"mbus", "scan", peer.port(), "--first", "0", "--last", "20", "--json"});
            QVERIFY2(clock.elapsed() / 1000.0 < scanBound * 1.5 + 5, name);
            QVERIFY2(scan.exitCode == 3, name);
            QVERIFY2(scan.err.contains("line too noisy"), qPrintable(QString(name) + ": " + scan.err));
            QVERIFY(jsonOf(scan)["meters"].toArray().isEmpty());

            clock.restart();
            const auto read = runProgram(builtProgram("kelvaro"), {"mbus", "read", peer.port(), "5"});
            QVERIFY2(clock.elapsed() / 1000.0 < readBound * 1.5 + 5, name);
            QVERIFY2(read.exitCode == 1, name);
            QVERIFY2(read.err.contains("kelvaro mbus read: "), name);
        }
        HostilePeer acks(HostilePeer::Kind::AckEvery20ms);
        const auto search = runProgram(builtProgram("kelvaro"), {"mbus", "scan", acks.port(), "--secondary"});
        QCOMPARE(search.exitCode, 3);
        QVERIFY2(search.err.contains("search incomplete below "), qPrintable(search.err));
        QVERIFY(search.err.contains(": line too noisy"));
    }
};

QTEST_GUILESS_MAIN(E2eMbusTest)
#include "e2e_mbus_test.moc"
