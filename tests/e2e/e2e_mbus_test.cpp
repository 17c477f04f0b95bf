// kelvaro mbus against files and against kelvaro-devsim --mbus: ten meters
// of real answers at 2400 baud, two of them with identifications that
// differ in the last digit, behind a plain and an echoing converter.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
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

#include "core/mbus/network_file.h"
#include "core/mbus_wire/master.h"
#include "core/mbus_wire/network_additions.h"
#include "core/mbus_wire/variable_proposal.h"
#include "devsim_process.h"

using kelvaro::test::builtProgram;
using kelvaro::test::runProgram;
namespace wire = kelvaro::core::mbus_wire;
namespace mbus = kelvaro::core::mbus;

namespace {

const QString kFrames = QStringLiteral(KELVARO_TEST_DATA_DIR "/mbus_frames");
const QString kBus = QStringLiteral(KELVARO_TEST_DATA_DIR "/mbus_bus");

// The simulator is a program: on a loaded machine the system may run it
// well after the master's request has arrived, so its answer begins later
// than a meter's would. The master allows for that as for a slow converter;
// a meter whose answer is late is then found, not taken for silence.
const QStringList kSimulatorLatency = {"--latency", "300"};

// kelvaro-devsim --mbus on a pseudo-terminal of its own.
class MbusSim : public kelvaro::test::MbusSimProcess {
public:
    explicit MbusSim(QStringList options, const QString& dir = kBus) : MbusSimProcess(dir, std::move(options)) {}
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

// A bus of some of the ten meters at the primary addresses given.
bool makeBus(const QTemporaryDir& dir, std::initializer_list<std::pair<const char*, int>> meters) {
    QFile list(dir.filePath("addresses.txt"));
    if (!list.open(QIODevice::WriteOnly)) return false;
    for (const auto& [name, address] : meters) {
        if (!QFile::copy(kBus + "/" + name + ".hex", dir.filePath(QString(name) + ".hex"))) return false;
        list.write(QByteArray(name) + " " + QByteArray::number(address) + "\n");
    }
    return true;
}

// The variables the device polls of a meter's answer (a .hex of the bus).
std::vector<wire::VariableFields> pollable(const char* name) {
    QFile hex(kBus + "/" + name + ".hex");
    if (!hex.open(QIODevice::ReadOnly)) return {};
    const auto answer = wire::decodeAnswer(*wire::parseHexText(hex.readAll().toStdString()));
    std::vector<wire::VariableFields> out;
    for (const auto& record : answer.records)
        if (auto p = wire::proposeVariable(record); p.fields) out.push_back(*p.fields);
    return out;
}

// The project "Add to network" makes of a bus directory: every meter of
// addresses.txt with the variables the device can poll of it, the first
// five by primary address, the others by secondary address; and in bin/
// the report of an update.
bool projectOfBus(const QString& busDir, const QString& projectDir) {
    QFile list(busDir + "/addresses.txt");
    if (!list.open(QIODevice::ReadOnly)) return false;
    mbus::TMBusNetwork network;
    network.Title = "Plant <North> & Co";
    auto& group = network.addGroup(3, 1);
    for (const QByteArray& line : list.readAll().split('\n')) {
        const auto fields = line.simplified().split(' ');
        if (fields.size() < 2) continue;
        QFile hex(busDir + "/" + fields[0] + ".hex");
        if (!hex.open(QIODevice::ReadOnly)) return false;
        const auto answer = wire::decodeAnswer(*wire::parseHexText(hex.readAll().toStdString()));
        wire::MeterSelection meter;
        meter.primaryAddress = fields[1].toInt();
        meter.byPrimary = meter.primaryAddress <= 5;
        meter.identification = answer.header.id;
        meter.description = fields[0].toStdString();
        for (const auto& record : answer.records)
            if (auto p = wire::proposeVariable(record); p.fields) meter.variables.push_back(*p.fields);
        auto node = wire::nodeForMeter(meter);
        if (!node) return false;
        group.addNode(std::move(*node));
    }
    if (!QDir(projectDir).mkpath("bin")) return false;
    QFile update(projectDir + "/bin/update-20261218-090000.log");
    if (!update.open(QIODevice::WriteOnly)) return false;
    update.write("Ser_48213_Update report\ndate: 2026-12-18 09:00:00\nport: /dev/ttyUSB0\nFIRMWARE: done\n"
                 "  image: bin/fw.bin, 10 bytes, SHA-256 " + QByteArray(64, 'e') + "\nPROJECT: done\n"
                 "  image: bin/bank.bin, 10 bytes, SHA-256 " + QByteArray(64, 'd') + "\n");
    return mbus::writeNetwork(network, projectDir.toStdString()).has_value();
}

const QSet<QString> kTenMeters = {"00182007", "00182008", "11100091", "11127667", "11216301",
                                  "11490378", "24011561", "24083345", "21050076", "06855817"};

}  // namespace

const QString kFactoryAddresses = kBus + "/addresses_factory.txt";

// An installer's day on a line of ten meters as they leave the factory, all
// at primary address 0, through `port` (a pseudo-terminal, a TCP gateway):
// a secondary scan finds them, each is given an address from 1 to 10 by its
// secondary address, a primary scan then finds them there, and each is
// added to the project by its new address. `line` are the options every
// command gets for the line (its latency allowance).
void commissionFactoryBus(const QString& port, const QStringList& line, const QString& project) {
    const auto kelvaro = builtProgram("kelvaro");
    const auto search = runProgram(kelvaro, QStringList{"mbus", "scan", port, "--secondary", "--quick", "--json"} + line,
                                   300000);
    QCOMPARE(search.exitCode, 0);
    QCOMPARE(foundIds(jsonOf(search)), kTenMeters);
    QMap<QString, QString> secondaryOf;  // identification → secondary address
    for (const auto& m : jsonOf(search)["meters"].toArray())
        secondaryOf[m.toObject()["id"].toString()] = m.toObject()["secondary_address"].toString();

    int next = 1;
    QMap<int, QString> idAt;
    for (const auto& [id, secondary] : secondaryOf.asKeyValueRange()) {
        const auto set = runProgram(kelvaro, QStringList{"mbus", "set-address", port, "--secondary", secondary,
                                                         QString::number(next), "--json"} + line);
        QVERIFY2(set.exitCode == 0, qPrintable(set.out + set.err));
        const QJsonObject result = jsonOf(set);
        QCOMPARE(result["status"].toString(), QStringLiteral("verified"));
        QCOMPARE(result["id"].toString(), id);
        QCOMPARE(result["primary_address"].toInt(), next);
        idAt[next++] = id;
    }

    const auto primary =
        runProgram(kelvaro, QStringList{"mbus", "scan", port, "--first", "0", "--last", "12", "--json"} + line);
    QCOMPARE(primary.exitCode, 0);
    const QJsonArray found = jsonOf(primary)["meters"].toArray();
    QCOMPARE(found.size(), 10);
    for (const auto& m : found) {
        const int address = m.toObject()["primary_address"].toInt();
        QCOMPARE(m.toObject()["id"].toString(), idAt.value(address));
    }

    for (int address = 1; address <= 10; ++address) {
        const auto add = runProgram(kelvaro, QStringList{"mbus", "read", port, QString::number(address), "--add-to",
                                                         project} + line);
        QVERIFY2(add.exitCode == 0, qPrintable(add.out + add.err));
    }
    const auto network = mbus::readNetwork(project.toStdString()).value;
    QCOMPARE(network.groups.size(), std::size_t{1});
    QCOMPARE(network.groups[0]->nodes.size(), std::size_t{10});
    for (std::size_t i = 0; i < 10; ++i) {
        const auto& node = *network.groups[0]->nodes[i];
        QCOMPARE(node.ID, static_cast<int>(i + 1));
        QVERIFY(QString::fromStdString(node.Descrizione).endsWith(idAt.value(node.ID)));
    }
}

class E2eMbusTest : public QObject {
    Q_OBJECT

private slots:
    void readAddsTheMeterToAProject();
    void verifyProvesTheNetworkAndWritesTheReport_data();
    void verifyProvesTheNetworkAndWritesTheReport();
    void scanCsvImportsBack();
    void scanProgressOnATerminalAndASummary();

    // The long journeys run as ctest entries of their own (see CMakeLists.txt),
    // which name them in KELVARO_E2E_APART for the run of all the others.
    void init() {
        const QList<QByteArray> apart = qgetenv("KELVARO_E2E_APART").split(',');
        if (apart.contains(QTest::currentTestFunction())) QSKIP("runs as a test of its own");
    }

    // The installer's day over a serial-to-Ethernet converter: ten meters at
    // the factory address 0 get 1..10, go into the project, and the project
    // then proves itself against the line, with the report written.
    void commissioningDayOverTcp() {
        kelvaro::test::MbusSimProcess sim(kBus, {"--baud", "2400", "--addresses", kFactoryAddresses},
                                          kelvaro::test::MbusSimProcess::Transport::Tcp);
        QVERIFY(sim.port().startsWith("tcp://127.0.0.1:"));
        QTemporaryDir project, out;
        commissionFactoryBus(sim.port(), kSimulatorLatency, project.path());
        if (QTest::currentTestFailed()) return;
        const auto run = runProgram(builtProgram("kelvaro"),
                                    QStringList{"mbus", "verify", sim.port(), project.path(), "--json", "--quick",
                                                "--report", out.filePath("report.html")} + kSimulatorLatency,
                                    300000);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        const QJsonObject json = jsonOf(run);
        QCOMPARE(json["nodes"].toArray().size(), 10);
        for (const auto& n : json["nodes"].toArray()) {
            QCOMPARE(n.toObject()["status"].toString(), QStringLiteral("ok"));
            QVERIFY(!n.toObject()["variables"].toArray().isEmpty());
            for (const auto& v : n.toObject()["variables"].toArray()) QVERIFY(v.toObject()["found"].toBool());
        }
        QCOMPARE(json["summary"].toString(),
                 QStringLiteral("10 of 10 meters answer, 0 variables not found, 0 meters on the line not in the project"));
        QFile report(out.filePath("report.html"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        QVERIFY(report.readAll().contains(sim.port().toUtf8()));
    }

    // The factory state on the simulated bus, then the same line with the
    // meters at their addresses: a second run finds every address in use.
    void factoryMetersAreAddressedAndAdded() {
        MbusSim sim({"--baud", "2400", "--addresses", kFactoryAddresses});
        QVERIFY(!sim.port().isEmpty());
        QTemporaryDir project;
        commissionFactoryBus(sim.port(), kSimulatorLatency, project.path());
        if (QTest::currentTestFailed()) return;
        const auto again = runProgram(builtProgram("kelvaro"),
                                      QStringList{"mbus", "set-address", sim.port(), "--primary", "1", "2"} +
                                          kSimulatorLatency);
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains("primary address 2 is in use: meter "), qPrintable(again.err));
        const auto reserved = runProgram(builtProgram("kelvaro"), {"mbus", "set-address", sim.port(), "--primary", "1", "251"});
        QCOMPARE(reserved.exitCode, 2);
        QCOMPARE(runProgram(builtProgram("kelvaro"), {"mbus", "set-address", sim.port(), "5"}).exitCode, 2);
        QCOMPARE(runProgram(builtProgram("kelvaro"), {"mbus", "set-baud", sim.port(), "--primary", "1", "1234"}).exitCode, 2);

        // A meter switched to 9600 baud answers there, and no more at 2400.
        const auto baud = runProgram(builtProgram("kelvaro"),
                                     QStringList{"mbus", "set-baud", sim.port(), "--primary", "3", "9600"} + kSimulatorLatency);
        QVERIFY2(baud.exitCode == 0, qPrintable(baud.err));
        QVERIFY(baud.out.endsWith(" answers at 9600 baud\n"));
        for (const char* rate : {"9600", "2400"}) {
            const auto scan = runProgram(builtProgram("kelvaro"), QStringList{"mbus", "scan", sim.port(), "--first", "3",
                                                                            "--last", "3", "--quick", "--baud", rate} +
                                                                      kSimulatorLatency);
            QCOMPARE(scan.out.contains("1 meter(s) found"), QByteArrayView(rate) == "9600");
        }
    }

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

    // Empty addresses and silent branches cost their time-outs and the
    // simulator's latency: the primary scan covers 0 to 12 (ten meters,
    // three empty addresses), and the secondary scan probes silent branches
    // once (--quick), so the whole test stays under two minutes.
    void scansFindAllTenMeters() {
        MbusSim plain({"--baud", "2400"});
        QVERIFY(!plain.port().isEmpty());
        auto primary = runProgram(builtProgram("kelvaro"), QStringList{"mbus", "scan", plain.port(), "--first", "0",
                                                                        "--last", "12", "--json"} +
                                                                kSimulatorLatency);
        QCOMPARE(primary.exitCode, 0);
        QCOMPARE(foundIds(jsonOf(primary)), kTenMeters);
        QCOMPARE(jsonOf(primary)["meters"].toArray()[0].toObject()["primary_address"].toInt(), 1);

        MbusSim echoing({"--baud", "2400", "--echo"});
        auto secondary =
            runProgram(builtProgram("kelvaro"), QStringList{"mbus", "scan", echoing.port(), "--secondary", "--quick",
                                                            "--json"} + kSimulatorLatency,
                       300000);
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
            const auto read = runProgram(builtProgram("kelvaro"),
                                         QStringList{"mbus", "read", echoing.port(), address, "--json"} + kSimulatorLatency);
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
        QCOMPARE(runProgram(builtProgram("kelvaro"), {"mbus", "read", "/dev/null", "1", "--latency", "10001"}).exitCode,
                 2);
    }

    // Three meters at one primary address: the address is reported with a
    // status of its own, never listed as a meter; the scan is incomplete.
    void severalMetersAtOneAddressAreReported() {
        QTemporaryDir dir;
        QVERIFY(makeBus(dir, {{"GWF-MTKcoder", 5}, {"GWF-MTKcoder-twin", 5}, {"kamstrup_multical_601", 5}}));
        MbusSim sim({}, dir.path());
        const auto scan = runProgram(builtProgram("kelvaro"),
                                     QStringList{"mbus", "scan", sim.port(), "--first", "4", "--last", "6", "--json"} +
                                         kSimulatorLatency);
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
        // At most meters 1 and 2 answered before; the last line says the scan stopped.
        const QStringList lines = scan.out.trimmed().split('\n');
        QVERIFY(lines.size() <= 3);
        QVERIFY2(lines.last().startsWith("scan stopped after " + QString::number(lines.size() - 1) +
                                         " meter(s) found (primary addresses 0 to 12 at 2400 baud): the line is lost"),
                 qPrintable(scan.out));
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

// The meter read goes into a project as the editor's "Add to network" puts
// it: group 2400 EVEN, by its primary address, once; --only-kinds takes
// only what the project reads already.
void E2eMbusTest::readAddsTheMeterToAProject() {
    MbusSim sim({"--baud", "2400"});
    QTemporaryDir project;
    const auto kelvaro = builtProgram("kelvaro");
    const auto add = runProgram(kelvaro, {"mbus", "read", sim.port(), "10", "--add-to", project.path()});
    QCOMPARE(add.exitCode, 0);
    const auto heat = pollable("kamstrup_multical_601");
    QVERIFY2(add.out.endsWith(QStringLiteral("added ID 10 - KAM 06855817 with %1 variable(s) to the group 2400 EVEN of %2\n")
                                  .arg(heat.size())
                                  .arg(project.path())),
             qPrintable(add.out + add.err));
    auto network = mbus::readNetwork(project.path().toStdString()).value;
    QCOMPARE(network.groups.size(), std::size_t{1});
    QCOMPARE(network.groups[0]->Baudrate, 3);
    QCOMPARE(network.groups[0]->Parity, 1);
    QCOMPARE(network.groups[0]->nodes[0]->ID, 10);
    QCOMPARE(network.groups[0]->nodes[0]->variables.size(), heat.size());

    // The same meter by its secondary address is refused, nothing written.
    const QByteArray before = [&] {
        QFile f(project.filePath("M_Bus.xml"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const auto again = runProgram(kelvaro, {"mbus", "read", sim.port(), "06855817", "--add-to", project.path()});
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains("meter 06855817 is already in the network: KAM 06855817"), qPrintable(again.err));
    QFile after(project.filePath("M_Bus.xml"));
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);

    // A second heat meter with --only-kinds: the kinds of the first one.
    const auto kinds = wire::networkKinds(network);
    const auto second = pollable("sen_pollutherm");
    const auto expected = std::count_if(second.begin(), second.end(), [&](const auto& f) { return wire::hasKind(kinds, f); });
    QVERIFY(expected > 0 && expected < static_cast<long>(second.size()));
    const auto only = runProgram(kelvaro, {"mbus", "read", sim.port(), "9", "--add-to", project.path(), "--only-kinds"});
    QCOMPARE(only.exitCode, 0);
    network = mbus::readNetwork(project.path().toStdString()).value;
    const auto& added = *network.groups[0]->nodes[1];
    QCOMPARE(added.ID, 9);
    QCOMPARE(static_cast<long>(added.variables.size()), expected);
    for (const auto& v : added.variables) QVERIFY(std::binary_search(kinds.begin(), kinds.end(), wire::kindOf(*v)));

    QCOMPARE(runProgram(kelvaro, {"mbus", "read", sim.port(), "9", "--only-kinds"}).exitCode, 2);
}

namespace {

// kelvaro mbus verify on PORT (a serial line or a network converter).
kelvaro::test::ProgramRun verifyOn(const QString& port, const QString& project, const QString& report) {
    return runProgram(builtProgram("kelvaro"),
                      QStringList{"mbus", "verify", port, project, "--json", "--report", report} + kSimulatorLatency,
                      300000);
}

}  // namespace

void E2eMbusTest::verifyProvesTheNetworkAndWritesTheReport_data() {
    QTest::addColumn<int>("transport");
    QTest::newRow("serial") << static_cast<int>(kelvaro::test::MbusSimProcess::Transport::PseudoTerminal);
    QTest::newRow("tcp") << static_cast<int>(kelvaro::test::MbusSimProcess::Transport::Tcp);
}

// The commissioning day's last step: the network made from the bus proves
// whole; with a meter taken off the line and a foreign one put on, the
// verify says both and fails. On a level converter and on a network one.
void E2eMbusTest::verifyProvesTheNetworkAndWritesTheReport() {
    QFETCH(int, transport);
    const auto over = static_cast<kelvaro::test::MbusSimProcess::Transport>(transport);
    QTemporaryDir bus, project, out;
    QVERIFY(makeBus(bus, {{"GWF-MTKcoder", 1}, {"itron_cf_55", 4}, {"sen_pollutherm", 9}, {"kamstrup_multical_601", 10}}));
    QVERIFY(projectOfBus(bus.path(), project.path()));
    {
        kelvaro::test::MbusSimProcess sim(bus.path(), {}, over);
        const auto run = verifyOn(sim.port(), project.path(), out.filePath("report.html"));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        const QJsonObject json = jsonOf(run);
        const QJsonArray nodes = json["nodes"].toArray();
        QCOMPARE(nodes.size(), 4);
        for (const auto& n : nodes) {
            QCOMPARE(n.toObject()["status"].toString(), QStringLiteral("ok"));
            for (const auto& v : n.toObject()["variables"].toArray()) QVERIFY(v.toObject()["found"].toBool());
        }
        QVERIFY(json["unexpected"].toArray().isEmpty());
        QCOMPARE(json["summary"].toString(),
                 QStringLiteral("4 of 4 meters answer, 0 variables not found, 0 meters on the line not in the project"));
        QFile report(out.filePath("report.html"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray page = report.readAll();
        QVERIFY(page.contains("Plant &lt;North&gt; &amp; Co"));
        QVERIFY(page.contains(QByteArray(64, 'e')) && page.contains(QByteArray(64, 'd')));
        QCOMPARE(page.count("<table class=\"meters\""), 1);
        QVERIFY(page.contains("06855817"));
    }
    // Kamstrup (address 10) taken off the line, a foreign meter put on.
    QTemporaryDir changed;
    QVERIFY(makeBus(changed, {{"GWF-MTKcoder", 1}, {"itron_cf_55", 4}, {"sen_pollutherm", 9}}));
    QVERIFY(QFile::copy(kFrames + "/meters/abb_f95.hex", changed.filePath("abb_f95.hex")));
    QFile list(changed.filePath("addresses.txt"));
    QVERIFY(list.open(QIODevice::Append));
    list.write("abb_f95 40\n");
    list.close();
    QFile foreignHex(kFrames + "/meters/abb_f95.hex");
    QVERIFY(foreignHex.open(QIODevice::ReadOnly));
    const auto foreign = wire::decodeAnswer(*wire::parseHexText(foreignHex.readAll().toStdString()));
    QVERIFY(foreign.header.present);
    kelvaro::test::MbusSimProcess sim(changed.path(), {}, over);
    const auto run = verifyOn(sim.port(), project.path(), out.filePath("report2.html"));
    QCOMPARE(run.exitCode, 1);
    const QJsonObject json = jsonOf(run);
    for (const auto& n : json["nodes"].toArray()) {
        const QJsonObject node = n.toObject();
        const bool gone = node["description"].toString() == "kamstrup_multical_601";
        QCOMPARE(node["status"].toString(), gone ? QStringLiteral("no answer") : QStringLiteral("ok"));
    }
    const QJsonArray unexpected = json["unexpected"].toArray();
    QVERIFY2(unexpected.size() == 1, qPrintable(run.out + run.err));
    QCOMPARE(unexpected[0].toObject()["identification"].toObject()["id"].toString(),
             QString::fromStdString(foreign.header.id));
    QCOMPARE(json["summary"].toString(),
             QStringLiteral("3 of 4 meters answer, 0 variables not found, 1 meter on the line not in the project"));
    QVERIFY(QFile::exists(out.filePath("report2.html")));
    const auto kelvaro = builtProgram("kelvaro");
    QCOMPARE(runProgram(kelvaro, {"mbus", "verify", sim.port()}).exitCode, 2);
    QCOMPARE(runProgram(kelvaro, {"mbus", "verify", sim.port(), project.path(), "--bogus"}).exitCode, 2);
    const auto help = runProgram(kelvaro, {"mbus", "verify", "--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("Usage: kelvaro mbus verify PORT PROJECT"));
    const auto noProject = runProgram(kelvaro, {"mbus", "verify", sim.port(), out.filePath("none")});
    QCOMPARE(noProject.exitCode, 1);
    QVERIFY2(noProject.err.contains("no such project folder"), qPrintable(noProject.err));
}

// scan --csv is a meter list that import-meters takes: the meter at address
// 0 by its secondary address, the other by its primary one.
void E2eMbusTest::scanCsvImportsBack() {
    QTemporaryDir bus, project;
    QVERIFY(makeBus(bus, {{"kamstrup_multical_601", 0}, {"GWF-MTKcoder", 1}}));
    MbusSim sim({}, bus.path());
    const auto kelvaro = builtProgram("kelvaro");
    const auto scan = runProgram(kelvaro, {"mbus", "scan", sim.port(), "--first", "0", "--last", "1", "--csv"});
    QCOMPARE(scan.exitCode, 0);
    QFile csv(project.filePath("found.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write(scan.out.toUtf8());
    csv.close();
    const auto imported = runProgram(kelvaro, {"import-meters", project.path(), csv.fileName()});
    QVERIFY2(imported.exitCode == 0, qPrintable(scan.out + imported.out + imported.err));
    const auto network = mbus::readNetwork(project.path().toStdString()).value;
    QCOMPARE(network.groups.size(), std::size_t{1});
    const auto& nodes = network.groups[0]->nodes;
    QCOMPARE(nodes.size(), std::size_t{2});
    QCOMPARE(nodes[0]->Type_ID, mbus::kAddressSecondary);
    QCOMPARE(nodes[0]->Secondary_address, 6855817u);
    QCOMPARE(nodes[0]->Descrizione, std::string("KAM 06855817"));
    QCOMPARE(nodes[1]->Type_ID, mbus::kAddressPrimary);
    QCOMPARE(nodes[1]->ID, 1);

    QCOMPARE(runProgram(kelvaro, {"mbus", "scan", sim.port(), "--csv", "--json"}).exitCode, 2);
}

// Text mode: progress on stderr only when it is a terminal, and a summary
// as the last line.
void E2eMbusTest::scanProgressOnATerminalAndASummary() {
    QTemporaryDir bus;
    QVERIFY(makeBus(bus, {{"GWF-MTKcoder", 1}}));
    MbusSim sim({}, bus.path());
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
    QProcess scan;
    scan.setStandardErrorFile(QString::fromLocal8Bit(::ptsname(terminal)));
    scan.start(builtProgram("kelvaro"), {"mbus", "scan", sim.port(), "--first", "0", "--last", "3", "--quick"});
    QVERIFY(scan.waitForFinished(60000));
    QCOMPARE(scan.exitCode(), 0);
    QByteArray shown;
    ::fcntl(terminal, F_SETFL, ::fcntl(terminal, F_GETFL) | O_NONBLOCK);
    char buf[4096];
    for (ssize_t n; (n = ::read(terminal, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<int>(n));
    ::close(terminal);
    QVERIFY2(shown.contains("address 0 (1 of 4), about "), shown.constData());
    QVERIFY2(shown.contains("address 3 (4 of 4), about 1 s left"), shown.constData());
    const QStringList lines = QString::fromUtf8(scan.readAllStandardOutput()).trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith("1    001820071EE63507"));
    QCOMPARE(lines[1], QStringLiteral("1 meter(s) found (primary addresses 0 to 3 at 2400 baud)"));

    const auto piped = runProgram(builtProgram("kelvaro"), {"mbus", "scan", sim.port(), "--first", "1", "--last", "1"});
    QCOMPARE(piped.exitCode, 0);
    QVERIFY(!piped.err.contains("left"));
    QVERIFY(piped.out.endsWith("1 meter(s) found (primary addresses 1 to 1 at 2400 baud)\n"));
}

QTEST_GUILESS_MAIN(E2eMbusTest)
#include "e2e_mbus_test.moc"
