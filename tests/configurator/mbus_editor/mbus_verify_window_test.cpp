// "Verify network…" in the M-Bus editor against the simulated bus, offscreen
// and by the controls' names: a network that misses one meter of the line
// and holds one the line lacks; the report saved as HTML and PDF; a
// double-click shows the item in the editor.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "configurator/common/services.h"
#include "configurator/mbus_editor/tfmeter_bus.h"
#include "configurator/mbus_editor/verify_window.h"
#include "core/mbus/network_file.h"
#include "core/mbus_wire/network_additions.h"
#include "core/mbus_wire/variable_proposal.h"
#include "line_window_fixture.h"

using namespace kelvaro::configurator;
namespace wire = kelvaro::core::mbus_wire;
namespace mbus = kelvaro::core::mbus;

namespace {

class QuietMessages final : public MessageService {
public:
    void information(QWidget*, const QString&) override {}
    void error(QWidget*, const QString&) override {}
    bool question(QWidget*, const QString&) override { return true; }
};

// "Save report…" saves where the test says.
class SaveTo final : public FileDialogService {
public:
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return target; }
    QString browseFolder(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString target;
};

// The network of the bus's meters as "Add to network" makes them, all but
// the one at `leftOut`, and a meter at primary address 99 that the line lacks.
mbus::TMBusNetwork networkOfTheBus(int leftOut) {
    auto bus = kelvaro::devsim::MBusBus::load(KELVARO_TEST_DATA_DIR "/mbus_bus");
    mbus::TMBusNetwork network;
    network.Title = "Plant & Co";
    auto& group = network.addGroup(3, 1);
    for (const auto& m : bus->meters()) {
        if (m.primaryAddress == leftOut) continue;
        wire::MeterSelection meter;
        meter.primaryAddress = m.primaryAddress;
        meter.identification = m.header.id;
        meter.description = m.name;
        for (const auto& record : wire::decodeAnswer(m.frames.front()).records)
            if (auto p = wire::proposeVariable(record); p.fields) meter.variables.push_back(*p.fields);
        group.addNode(*wire::nodeForMeter(meter));
    }
    wire::MeterSelection gone;
    gone.primaryAddress = 99;
    gone.identification = "12121212";
    gone.description = "Gone";
    group.addNode(*wire::nodeForMeter(gone));
    return network;
}

}  // namespace

class MbusVerifyWindowTest : public QObject {
    Q_OBJECT

private slots:
    void verifyListsTheNetworkAndSavesTheReport() {
        QTemporaryDir dir;
        QVERIFY(mbus::writeNetwork(networkOfTheBus(4), dir.path().toStdString()).has_value());
        QuietMessages messages;
        SaveTo files;
        Services services{messages, files};
        SimulatedLine line;
        TFMeter_Bus editor(services);
        editor.setMbusLineService(&line);
        editor.openFor(dir.path().toStdString());
        editor.show();

        QTest::mouseClick(child<QPushButton>(&editor, "btn_Verify_Network"), Qt::LeftButton);
        auto* window = editor.findChild<VerifyWindow*>();
        QVERIFY(window && window->isVisible());
        QVERIFY(!child<QPushButton>(window, "btn_Save_Report")->isEnabled());
        QTest::mouseClick(child<QPushButton>(window, "btn_Verify"), Qt::LeftButton);
        auto* summary = child<QLabel>(window, "L_Summary");
        QTRY_VERIFY_WITH_TIMEOUT(!summary->text().isEmpty(), 30000);
        QCOMPARE(summary->text(),
                 QStringLiteral("9 of 10 meters answer, 0 variables not found, 1 meter on the line not in the project"));
        auto* results = child<QTreeWidget>(window, "TV_Results");
        QCOMPARE(results->topLevelItemCount(), 11);
        QCOMPARE(results->topLevelItem(9)->text(0), QStringLiteral("ID 99 - Gone"));
        QCOMPARE(results->topLevelItem(9)->text(1), QStringLiteral("no answer"));
        QCOMPARE(results->topLevelItem(10)->text(1), QStringLiteral("not in the project"));
        QVERIFY(results->topLevelItem(10)->text(2).contains(
            QString::fromStdString(line.meterAt(4).header.id)));
        QCOMPARE(child<QProgressBar>(window, "PB_Verify")->value(), child<QProgressBar>(window, "PB_Verify")->maximum());
        // Pictures for the documentation, when asked for.
        if (const QString shots = qEnvironmentVariable("KELVARO_SCREENSHOTS"); !shots.isEmpty()) {
            window->grab().save(shots + "/mbus_verify.png");
            window->saveReport(shots + "/commissioning_report.pdf");
        }

        // The report: HTML through "Save report…", PDF beside it.
        files.target = dir.filePath("report.html");
        QTest::mouseClick(child<QPushButton>(window, "btn_Save_Report"), Qt::LeftButton);
        QFile html(files.target);
        QVERIFY(html.open(QIODevice::ReadOnly));
        const QByteArray page = html.readAll();
        QVERIFY(page.contains("Plant &amp; Co"));
        QVERIFY(page.contains("06855817"));
        QCOMPARE(window->saveReport(dir.filePath("report.pdf")), QString());
        QFile pdf(dir.filePath("report.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");

        // A double-click on a variable shows it in the editor.
        QTreeWidgetItem* first = results->topLevelItem(0);
        QVERIFY(first->childCount() > 1);
        QTreeWidgetItem* variable = first->child(1);
        emit results->itemDoubleClicked(variable, 0);
        QVERIFY(!window->isVisible());
        auto* tree = child<QTreeWidget>(&editor, "TW");
        QVERIFY(tree->currentItem());
        QVERIFY(tree->currentItem()->parent());
        QCOMPARE(tree->currentItem()->parent()->indexOfChild(tree->currentItem()), 1);
    }
};

QTEST_MAIN(MbusVerifyWindowTest)
#include "mbus_verify_window_test.moc"
