// "Scan bus…" → "Read meter…" → "Add to network" in the M-Bus editor,
// against the simulated bus of ten meters in-process; the network written
// on OK builds an image that kelvaro dump shows with the added variables.

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <filesystem>

#include "configurator/common/services.h"
#include "configurator/mbus_editor/mbus_line_service.h"
#include "configurator/mbus_editor/tfmeter_bus.h"
#include "configurator/mbus_editor/tfread_meter.h"
#include "configurator/mbus_editor/tfscan_bus.h"
#include "devsim/mbus_bus.h"

using namespace kelvaro::configurator;
namespace wire = kelvaro::core::mbus_wire;

namespace {

class QuietMessages final : public MessageService {
public:
    void information(QWidget*, const QString& text) override { shown << text; }
    void error(QWidget*, const QString& text) override { shown << text; }
    bool question(QWidget*, const QString& text) override {
        shown << text;
        return true;
    }
    QStringList shown;
};

class NoFiles final : public FileDialogService {
public:
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString browseFolder(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

// The simulated bus behind a port that answers at once.
class BusPort : public wire::BytePort {
public:
    explicit BusPort(kelvaro::devsim::MBusBus& bus) : bus_(bus) {}
    kelvaro::core::Result<void> setLine(std::uint32_t, wire::LineParity) override { return {}; }
    kelvaro::core::Result<void> write(const wire::Bytes& bytes) override {
        pending_ = bus_.answer(bytes);
        return {};
    }
    kelvaro::core::Result<wire::Bytes> read(Clock::time_point) override {
        wire::Bytes out;
        out.swap(pending_);
        return out;
    }
    void flush() override { pending_.clear(); }

private:
    kelvaro::devsim::MBusBus& bus_;
    wire::Bytes pending_;
};

class SimulatedLine final : public MbusLineService {
public:
    SimulatedLine() : bus_(*kelvaro::devsim::MBusBus::load(KELVARO_TEST_DATA_DIR "/mbus_bus")) {}
    QStringList portNames() override { return {QStringLiteral("/dev/ttySIM0")}; }
    kelvaro::core::Result<std::unique_ptr<wire::BytePort>> open(const std::string&) override {
        return std::unique_ptr<wire::BytePort>(std::make_unique<BusPort>(bus_));
    }

private:
    kelvaro::devsim::MBusBus bus_;
};

template <typename T>
T* child(QWidget* parent, const char* name) {
    auto* w = parent->findChild<T*>(QLatin1String(name));
    if (!w) qFatal("no control %s", name);
    return w;
}

}  // namespace

class MbusScanReadTest : public QObject {
    Q_OBJECT

private slots:
    void scanReadAndAddToTheNetwork() {
        QTemporaryDir dir;
        QuietMessages messages;
        NoFiles files;
        Services services{messages, files};
        SimulatedLine line;
        TFMeter_Bus editor(services);
        editor.setMbusLineService(&line);
        editor.openFor(dir.path().toStdString());
        editor.show();

        QTest::mouseClick(child<QPushButton>(&editor, "btn_Scan_Bus"), Qt::LeftButton);
        auto* scan = editor.findChild<TFScanBus*>();
        QVERIFY(scan && scan->isVisible());
        QCOMPARE(child<QComboBox>(scan, "CB_Baud")->currentText(), QStringLiteral("2400"));
        // Both modes with the time an empty bus takes on the range.
        auto* thorough = child<QRadioButton>(scan, "RB_Thorough");
        auto* quick = child<QRadioButton>(scan, "RB_Quick");
        QVERIFY(thorough->isChecked());
        QCOMPARE(thorough->text(), QStringLiteral("Thorough: two probes per silent address (1 min 46 s without meters)"));
        QCOMPARE(quick->text(), QStringLiteral("Quick: one probe per silent address (53 s without meters)"));
        child<QSpinBox>(scan, "SE_First")->setValue(0);
        child<QSpinBox>(scan, "SE_Last")->setValue(12);
        QCOMPARE(quick->text(), QStringLiteral("Quick: one probe per silent address (3 s without meters)"));
        quick->setChecked(true);
        QTest::mouseClick(child<QPushButton>(scan, "btn_Scan"), Qt::LeftButton);
        auto* meters = child<QTableWidget>(scan, "SG_Meters");
        QTRY_COMPARE(meters->rowCount(), 10);
        QTRY_VERIFY(child<QPushButton>(scan, "btn_Scan")->isEnabled());
        QCOMPARE(meters->item(9, 1)->text(), QStringLiteral("06855817"));

        meters->selectRow(9);
        QTest::mouseClick(child<QPushButton>(scan, "btn_Read_Meter"), Qt::LeftButton);
        auto* read = editor.findChild<TFReadMeter*>();
        QVERIFY(read && read->isVisible());
        QCOMPARE(child<QLineEdit>(read, "E_Address")->text(), QStringLiteral("10"));
        QTest::mouseClick(child<QPushButton>(read, "btn_Read"), Qt::LeftButton);
        auto* records = child<QTableWidget>(read, "SG_Records");
        QTRY_VERIFY(records->rowCount() > 0);
        QTRY_VERIFY(child<QPushButton>(read, "btn_Add")->isEnabled());
        // Untick the first record: only the ticked ones are added.
        records->item(0, 0)->setCheckState(Qt::Unchecked);
        int ticked = 0;
        for (int r = 0; r < records->rowCount(); ++r) ticked += records->item(r, 0)->checkState() == Qt::Checked;
        QTest::mouseClick(child<QPushButton>(read, "btn_Add"), Qt::LeftButton);

        const auto& network = editor.network();
        QCOMPARE(network.groups.size(), std::size_t{1});
        QCOMPARE(network.groups[0]->Baudrate, 3);
        QCOMPARE(network.groups[0]->Parity, 1);
        QCOMPARE(network.groups[0]->nodes.size(), std::size_t{1});
        const auto& node = *network.groups[0]->nodes[0];
        QCOMPARE(node.ID, 10);
        QCOMPARE(node.Descrizione, std::string("KAM 06855817"));
        QCOMPARE(static_cast<int>(node.variables.size()), ticked);

        // The same meter again is refused by the editor's address check.
        QTest::mouseClick(child<QPushButton>(read, "btn_Add"), Qt::LeftButton);
        QCOMPARE(editor.network().groups[0]->nodes.size(), std::size_t{1});
        QVERIFY(!messages.shown.isEmpty());

        // One command: Undo takes the whole meter back, Redo brings it again.
        editor.undoStack()->undo();
        QVERIFY(editor.network().groups.empty());
        editor.undoStack()->redo();
        QCOMPARE(editor.network().groups.size(), std::size_t{1});

        read->close();
        scan->close();
        QTest::mouseClick(child<QPushButton>(&editor, "btn_OK"), Qt::LeftButton);
        QVERIFY(QFile::exists(dir.filePath("M_Bus.xml")));

        QVERIFY(QDir(dir.path()).mkpath("bin"));
        QProcess build;
        build.start(QStringLiteral(KELVARO_BIN_DIR "/kelvaro"), {"build", dir.path()});
        QVERIFY(build.waitForFinished(30000));
        QCOMPARE(build.exitCode(), 0);
        QProcess dump;
        dump.start(QStringLiteral(KELVARO_BIN_DIR "/kelvaro"), {"dump", dir.filePath("bin/bank.bin")});
        QVERIFY(dump.waitForFinished(30000));
        QCOMPARE(dump.exitCode(), 0);
        const QString shown = QString::fromUtf8(dump.readAllStandardOutput());
        QVERIFY2(shown.contains(QStringLiteral("KAM 06855817;;;;10;%1;").arg(ticked)), qPrintable(shown.left(2000)));
    }
};

QTEST_MAIN(MbusScanReadTest)
#include "mbus_scan_read_test.moc"
