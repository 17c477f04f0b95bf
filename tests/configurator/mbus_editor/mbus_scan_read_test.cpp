// "Scan bus…" → "Read meter…" → "Add to network" in the M-Bus editor,
// against the simulated bus of ten meters in-process; the network written
// on OK builds an image that kelvaro dump shows with the added variables.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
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
#include <thread>

#include "configurator/common/services.h"
#include "configurator/mbus_editor/mbus_line_service.h"
#include "configurator/mbus_editor/messages.h"
#include "configurator/mbus_editor/tfassign_addresses.h"
#include "configurator/mbus_editor/tfmeter_bus.h"
#include "configurator/mbus_editor/tfread_meter.h"
#include "configurator/mbus_editor/tfscan_bus.h"
#include "core/mbus/network_file.h"
#include "core/mbus_wire/network_additions.h"
#include "devsim/mbus_line.h"
#include "line_window_fixture.h"

using namespace kelvaro::configurator;
namespace wire = kelvaro::core::mbus_wire;

namespace {

// Stands in for the modal message boxes, which would block an unattended run. Each text lands in
// `shown`; questions land in `asked` as well, so a test can count questions apart from notices and
// errors.
class QuietMessages final : public MessageService {
public:
    void information(QWidget*, const QString& text) override { shown << text; }
    void error(QWidget*, const QString& text) override { shown << text; }
    bool question(QWidget*, const QString& text) override {
        shown << text;
        asked << text;
        return answer;
    }
    QStringList shown;
    QStringList asked;
    // What question() returns, for Yes or No. It stays true unless a test sets it, so a
    // confirmation does not stop a flow that is not about it.
    bool answer = true;
};

// Fills the file dialog place in Services without opening a dialog. The tests here pass their
// paths in directly, through a temporary directory, so the empty results are not looked at.
class NoFiles final : public FileDialogService {
public:
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString browseFolder(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

// The editor on `project` with the simulated line, its "Scan bus…" window open.
TFScanBus* openScanWindow(TFMeter_Bus& editor, MbusLineService& line, const QTemporaryDir& project) {
    // The line and the project have to be in place before the click below, because the scan window
    // opens on both. The editor keeps a pointer to `line`, so the caller must let the line outlive
    // the editor.
    editor.setMbusLineService(&line);
    editor.openFor(project.path().toStdString());
    editor.show();
    QTest::mouseClick(child<QPushButton>(&editor, "btn_Scan_Bus"), Qt::LeftButton);
    // A plain findChild returns null when no window was opened, where child() would end the whole
    // run. The caller can therefore test the result with QVERIFY.
    return editor.findChild<TFScanBus*>();
}

// A project whose 2400 baud group holds one node, at primary address `id`.
bool writeNodeAt(const QTemporaryDir& project, int id) {
    namespace mbus = kelvaro::core::mbus;
    mbus::TMBusNetwork network;
    mbus::TNodo boiler;
    boiler.ID = id;
    boiler.Descrizione = "Boiler";
    // The first argument is the value stored in Baudrate, not a rate: 3 stands for 2400 baud, the
    // group the scan test also gets from "2400" in CB_Baud. The node is moved in, so `boiler` is
    // not to be used afterwards.
    network.addGroup(3, 1).addNode(std::move(boiler));
    // Success goes back as a bool because QVERIFY leaves a function with a plain return, which
    // does not fit one that returns a value. The caller wraps the call in QVERIFY instead.
    return mbus::writeNetwork(network, project.path().toStdString()).has_value();
}

// The addresses a primary scan of the window finds from `first` to `last`.
QStringList primaryScan(TFScanBus* scan, int first, int last) {
    // Sets the mode as well as the range, since the window may still be in secondary mode from an
    // earlier scan. Quick or Thorough is left as the caller set it.
    child<QRadioButton>(scan, "RB_Primary")->setChecked(true);
    child<QSpinBox>(scan, "SE_First")->setValue(first);
    child<QSpinBox>(scan, "SE_Last")->setValue(last);
    auto* start = child<QPushButton>(scan, "btn_Scan");
    QTest::mouseClick(start, Qt::LeftButton);
    // The scan button being enabled again marks the end of the scan. This works only because the
    // click itself disables it; otherwise the wait would return at once with an empty table. After
    // ten seconds the text is returned as the only entry, so the caller's comparison fails with a
    // readable reason.
    if (!QTest::qWaitFor([start] { return start->isEnabled(); }, 10000)) return {QStringLiteral("scan did not end")};
    auto* meters = child<QTableWidget>(scan, "SG_Meters");
    QStringList found;
    for (int r = 0; r < meters->rowCount(); ++r) found << meters->item(r, 0)->text();
    return found;
}

}  // namespace

// Qt Test runs each private slot as a test of its own. They build their own directories, line and
// windows, so no test relies on what another left behind, and a new one should keep to that.
class MbusScanReadTest : public QObject {
    Q_OBJECT

private slots:
    void scanReadAndAddToTheNetwork() {
        QTemporaryDir dir;
        QuietMessages messages;
        NoFiles files;
        Services services{messages, files};
        // Declared before the editor on purpose. Locals are destroyed in reverse order, so the
        // editor, which holds the pointer to the line and uses the services, goes first.
        SimulatedLine line;
        TFMeter_Bus editor(services);
        auto* scan = openScanWindow(editor, line, dir);
        QVERIFY(scan && scan->isVisible());
        QCOMPARE(child<QComboBox>(scan, "CB_Baud")->currentText(), QStringLiteral("2400"));
        // Both modes with the time an empty bus takes on the range.
        auto* thorough = child<QRadioButton>(scan, "RB_Thorough");
        auto* quick = child<QRadioButton>(scan, "RB_Quick");
        QVERIFY(thorough->isChecked());
        // Two probes take twice the time of one: 1 min 46 s is 106 s, twice the 53 s of the quick
        // mode. Both texts are checked on the window's initial range, before a spin box is
        // touched.
        QCOMPARE(thorough->text(), QStringLiteral("Thorough: two probes per silent address (1 min 46 s without meters)"));
        QCOMPARE(quick->text(), QStringLiteral("Quick: one probe per silent address (53 s without meters)"));
        child<QSpinBox>(scan, "SE_First")->setValue(0);
        child<QSpinBox>(scan, "SE_Last")->setValue(12);
        // The range 0 to 12 is 13 addresses. The label has to follow the spin boxes at once,
        // without a scan being started.
        QCOMPARE(quick->text(), QStringLiteral("Quick: one probe per silent address (3 s without meters)"));
        quick->setChecked(true);
        QTest::mouseClick(child<QPushButton>(scan, "btn_Scan"), Qt::LeftButton);
        auto* meters = child<QTableWidget>(scan, "SG_Meters");
        // The rows arrive while the event loop runs, so a plain QCOMPARE straight after the click
        // would see an unfinished table.
        QTRY_COMPARE(meters->rowCount(), 10);
        // Ten rows do not mean the scan is over: the last meter sits at address 10, and 11 and 12
        // are still to be probed. Reading waits until the button is enabled again.
        QTRY_VERIFY(child<QPushButton>(scan, "btn_Scan")->isEnabled());
        // Column 1 holds the identification as text, so the leading zero is kept. Column 0 holds
        // the address.
        QCOMPARE(meters->item(9, 1)->text(), QStringLiteral("06855817"));

        meters->selectRow(9);
        QTest::mouseClick(child<QPushButton>(scan, "btn_Read_Meter"), Qt::LeftButton);
        auto* read = editor.findChild<TFReadMeter*>();
        QVERIFY(read && read->isVisible());
        // The read window takes its address from the selected row: row 9, counted from 0, is the
        // meter at address 10.
        QCOMPARE(child<QLineEdit>(read, "E_Address")->text(), QStringLiteral("10"));
        QTest::mouseClick(child<QPushButton>(read, "btn_Read"), Qt::LeftButton);
        auto* records = child<QTableWidget>(read, "SG_Records");
        QTRY_VERIFY(records->rowCount() > 0);
        QTRY_VERIFY(child<QPushButton>(read, "btn_Add")->isEnabled());
        // Untick the first record: only the ticked ones are added.
        records->item(0, 0)->setCheckState(Qt::Unchecked);
        int ticked = 0;
        // Counted from the table after the untick, not assumed from the number of rows, because a
        // record may start unticked. Each comparison adds 0 or 1. The count is then expected
        // twice: as the number of variables in the node and as a field in the dump.
        for (int r = 0; r < records->rowCount(); ++r) ticked += records->item(r, 0)->checkState() == Qt::Checked;
        QTest::mouseClick(child<QPushButton>(read, "btn_Add"), Qt::LeftButton);

        const auto& network = editor.network();
        QCOMPARE(network.groups.size(), std::size_t{1});
        // The group did not exist before: adding the meter creates it from the line settings of
        // the scan, 2400 baud being stored as 3.
        QCOMPARE(network.groups[0]->Baudrate, 3);
        QCOMPARE(network.groups[0]->Parity, 1);
        QCOMPARE(network.groups[0]->nodes.size(), std::size_t{1});
        // Refers into the network the editor owns. The undo further down empties the groups, so
        // `node` must not be used after it; later checks ask editor.network() again.
        const auto& node = *network.groups[0]->nodes[0];
        QCOMPARE(node.ID, 10);
        QCOMPARE(node.Descrizione, std::string("KAM 06855817"));
        QCOMPARE(static_cast<int>(node.variables.size()), ticked);

        // The same meter again is refused by the editor's address check.
        QTest::mouseClick(child<QPushButton>(read, "btn_Add"), Qt::LeftButton);
        // The read window is still open with its button enabled after the first add, so the
        // refusal must come from the editor and show up as a message.
        QCOMPARE(editor.network().groups[0]->nodes.size(), std::size_t{1});
        QVERIFY(!messages.shown.isEmpty());

        // One command: Undo takes the whole meter back, Redo brings it again.
        editor.undoStack()->undo();
        // The group has to vanish too, not just its node, because it was created by the same
        // command.
        QVERIFY(editor.network().groups.empty());
        editor.undoStack()->redo();
        QCOMPARE(editor.network().groups.size(), std::size_t{1});

        read->close();
        scan->close();
        QTest::mouseClick(child<QPushButton>(&editor, "btn_OK"), Qt::LeftButton);
        QVERIFY(QFile::exists(dir.filePath("M_Bus.xml")));

        // The image is read back from bin/bank.bin below, so the folder is made before the build
        // runs.
        QVERIFY(QDir(dir.path()).mkpath("bin"));
        QProcess build;
        build.start(QStringLiteral(KELVARO_BIN_DIR "/kelvaro"), {"build", dir.path()});
        // Also false when the program could not be started, so the exit code is looked at only
        // after a real run.
        QVERIFY(build.waitForFinished(30000));
        QCOMPARE(build.exitCode(), 0);
        QProcess dump;
        dump.start(QStringLiteral(KELVARO_BIN_DIR "/kelvaro"), {"dump", dir.filePath("bin/bank.bin")});
        QVERIFY(dump.waitForFinished(30000));
        QCOMPARE(dump.exitCode(), 0);
        const QString shown = QString::fromUtf8(dump.readAllStandardOutput());
        // The dump has one line per node with fields parted by semicolons. With 7 records ticked,
        // for example, the expected piece is "KAM 06855817;;;;10;7;": description, address 10,
        // then the number of variables. On failure the first 2000 characters of the dump are
        // printed.
        QVERIFY2(shown.contains(QStringLiteral("KAM 06855817;;;;10;%1;").arg(ticked)), qPrintable(shown.left(2000)));
    }

    // The line's meters: the Kamstrup at address 0, where meters answer that
    // were never given an address, and a water meter at 1, which the project
    // holds already as "ID 1 - Boiler", reading the Kamstrup's energy kind.
    void scanMarksTheProjectsMetersAndOffersAddressZeroBySecondary() {
        QTemporaryDir bus;
        for (const char* name : {"kamstrup_multical_601", "GWF-MTKcoder"})
            QVERIFY(QFile::copy(QStringLiteral(KELVARO_TEST_DATA_DIR "/mbus_bus/") + name + ".hex",
                                bus.filePath(QString(name) + ".hex")));
        QFile list(bus.filePath("addresses.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // Each line gives a data file's name without its extension, then the primary address it
        // answers at. The file is closed before SimulatedLine is built, as buffered text might
        // otherwise not be on disk when the bus is loaded.
        list.write("kamstrup_multical_601 0\nGWF-MTKcoder 1\n");
        list.close();

        QTemporaryDir project;
        namespace mbus = kelvaro::core::mbus;
        mbus::TMBusNetwork network;
        mbus::TNodo boiler;
        boiler.ID = 1;
        boiler.Type_ID = mbus::kAddressPrimary;
        boiler.Descrizione = "Boiler";
        // This single variable is the only kind the project reads. wire::networkKinds derives the
        // set from it, and that set decides which records of the Kamstrup start ticked.
        mbus::TVariabile energy;
        energy.Enable = true;
        energy.Desc = "Energy";
        energy.Dim = 2;
        boiler.addVariable(std::move(energy));
        network.addGroup(3, 1).addNode(std::move(boiler));
        QVERIFY(mbus::writeNetwork(network, project.path().toStdString()));

        QuietMessages messages;
        NoFiles files;
        Services services{messages, files};
        SimulatedLine line(bus.path().toStdString());
        TFMeter_Bus editor(services);
        auto* scan = openScanWindow(editor, line, project);
        auto* status = child<QLabel>(scan, "L_Status");
        auto* meters = child<QTableWidget>(scan, "SG_Meters");
        auto* start = child<QPushButton>(scan, "btn_Scan");

        // A range that ends before it begins is refused before the line is used.
        child<QSpinBox>(scan, "SE_First")->setValue(5);
        child<QSpinBox>(scan, "SE_Last")->setValue(1);
        QTest::mouseClick(start, Qt::LeftButton);
        // Compared without waiting: the refusal has to be complete when the click returns, with
        // the button still enabled and no row added.
        QCOMPARE(status->text(), QStringLiteral("The first address (5) is after the last (1): nothing was scanned."));
        QVERIFY(start->isEnabled());
        QCOMPARE(meters->rowCount(), 0);

        // Only the first address is put back. The last is still 1, so the scan covers exactly the
        // two addresses that have a meter.
        child<QSpinBox>(scan, "SE_First")->setValue(0);
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_COMPARE(meters->rowCount(), 2);
        QTRY_VERIFY(start->isEnabled());
        QCOMPARE(meters->item(0, 0)->text(), QStringLiteral("0"));
        QCOMPARE(meters->item(0, 5)->text(), QString::fromUtf8(mbus_editor::kAddressZeroWhy));
        QCOMPARE(meters->item(1, 5)->text(), QStringLiteral("in the project: ID 1 - Boiler"));
        // The remaining time belongs to a running scan only, so the label must be empty once it
        // has ended.
        QCOMPARE(child<QLabel>(scan, "L_Time_Left")->text(), QString());

        // Address 0 is read, and added, by the meter's secondary address.
        meters->selectRow(0);
        QTest::mouseClick(child<QPushButton>(scan, "btn_Read_Meter"), Qt::LeftButton);
        auto* read = editor.findChild<TFReadMeter*>();
        // scan->meters() runs in the order of the table rows, so entry 0 is the selected row. The
        // read window shows its secondary digits instead of the address 0 in column 0.
        QCOMPARE(child<QLineEdit>(read, "E_Address")->text(), scan->meters()[0].secondary.digits.c_str());
        QTest::mouseClick(child<QPushButton>(read, "btn_Read"), Qt::LeftButton);
        auto* records = child<QTableWidget>(read, "SG_Records");
        QTRY_VERIFY(child<QPushButton>(read, "btn_Add")->isEnabled());
        QVERIFY(child<QRadioButton>(read, "RB_Node_Secondary")->isChecked());

        // The project reads energy: only that kind is ticked at first; the
        // buttons tick every pollable record, or none.
        auto ticked = [records] {
            QList<int> rows;
            for (int r = 0; r < records->rowCount(); ++r)
                if (records->item(r, 0)->checkState() == Qt::Checked) rows << r;
            return rows;
        };
        QList<int> energyRows, pollableRows;
        const auto kinds = wire::networkKinds(editor.network());
        const auto& recs = read->result().combined.records;
        for (int r = 0; r < static_cast<int>(recs.size()); ++r) {
            // Row r of the table is record r of the reading. A proposal without fields means the
            // record cannot become a variable, so it belongs to neither list.
            const auto p = wire::proposeVariable(recs[static_cast<std::size_t>(r)]);
            if (p.fields) pollableRows << r;
            if (p.fields && wire::hasKind(kinds, *p.fields)) energyRows << r;
        }
        // Guards the checks below: if the energy rows were missing, or were all the pollable rows,
        // a working filter could not be told from one that does nothing.
        QVERIFY(!energyRows.isEmpty() && energyRows.size() < pollableRows.size());
        auto* onlyKinds = child<QCheckBox>(read, "CB_Only_Kinds");
        QVERIFY(onlyKinds->isEnabled() && onlyKinds->isChecked());
        QCOMPARE(ticked(), energyRows);
        QTest::mouseClick(child<QPushButton>(read, "btn_Select_None"), Qt::LeftButton);
        QCOMPARE(ticked(), QList<int>());
        // Clearing the box must tick all pollable rows again, even though "Select none" has just
        // emptied the selection.
        onlyKinds->setChecked(false);
        QCOMPARE(ticked(), pollableRows);
        // Emptied once more, so that the full selection afterwards can only come from "Select
        // all".
        QTest::mouseClick(child<QPushButton>(read, "btn_Select_None"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(read, "btn_Select_All"), Qt::LeftButton);
        QCOMPARE(ticked(), pollableRows);

        // Escape asks before the reading is lost; "No" keeps the window.
        messages.answer = false;
        // The stub answers at once, so the question has been asked and answered by the time
        // keyClick returns.
        QTest::keyClick(read, Qt::Key_Escape);
        QCOMPARE(messages.asked.size(), 1);
        QVERIFY(messages.asked[0].startsWith(QStringLiteral("The reading of KAM 06855817 was not added")));
        QVERIFY(read->isVisible());

        QTest::mouseClick(child<QPushButton>(read, "btn_Add"), Qt::LeftButton);
        const auto& group = *editor.network().groups[0];
        QCOMPARE(group.nodes.size(), std::size_t{2});
        // The new node joins the Boiler's group, as both are at the same line settings, and comes
        // second. It is stored by secondary address as a number, so the "06855817" on screen
        // becomes 6855817.
        QCOMPARE(group.nodes[1]->Type_ID, mbus::kAddressSecondary);
        QCOMPARE(group.nodes[1]->Secondary_address, 6855817u);
        QCOMPARE(static_cast<int>(group.nodes[1]->variables.size()), pollableRows.size());
        // Once added, closing asks nothing; the meter is not added twice,
        // whichever address it is read by, and a new scan marks it.
        QTest::mouseClick(child<QPushButton>(read, "btn_Add"), Qt::LeftButton);
        QCOMPARE(editor.network().groups[0]->nodes.size(), std::size_t{2});
        QVERIFY(messages.shown.last().startsWith(QStringLiteral("meter 06855817 is already in the network")));
        QTest::keyClick(read, Qt::Key_Escape);
        // The count is still 1 from the first Escape. `answer` is still false, so if a question
        // were asked here the window would also stay open.
        QCOMPARE(messages.asked.size(), 1);
        QVERIFY(!read->isVisible());

        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_COMPARE(meters->rowCount(), 2);
        QTRY_VERIFY(start->isEnabled());
        // The meter still answers at primary address 0; the mark is found through its secondary
        // address, which is how the project now holds it.
        QCOMPARE(meters->item(0, 5)->text(), QStringLiteral("in the project: Secondary ID 6855817 - KAM 06855817"));
    }

    // Ten meters at address 0, as from the factory; the project has a node
    // at 2 in the 2400 baud group. A secondary scan lists them, the ticked
    // ones get 1 and 3 to 11, a primary scan finds them there, and "Add to
    // network" adds them by those addresses in one step.
    void assignAddressesToFactoryMeters() {
        QTemporaryDir project;
        QVERIFY(writeNodeAt(project, 2));
        QuietMessages messages;
        NoFiles files;
        Services services{messages, files};
        // The third argument replaces the bus's usual address list with the one that puts the
        // meters at 0.
        SimulatedLine line(KELVARO_TEST_DATA_DIR "/mbus_bus", false, KELVARO_TEST_DATA_DIR "/mbus_bus/addresses_factory.txt");
        TFMeter_Bus editor(services);
        auto* scan = openScanWindow(editor, line, project);
        auto* meters = child<QTableWidget>(scan, "SG_Meters");
        // Ten meters at one primary address would all answer a probe at once and garble each
        // other. A secondary scan selects them by identification, so it can list them apart.
        child<QRadioButton>(scan, "RB_Secondary")->setChecked(true);
        child<QRadioButton>(scan, "RB_Quick")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(scan, "btn_Scan"), Qt::LeftButton);
        QTRY_COMPARE(meters->rowCount(), 10);
        QTRY_VERIFY(child<QPushButton>(scan, "btn_Scan")->isEnabled());

        // Nothing ticked: the window says what to do and opens nothing.
        QTest::mouseClick(child<QPushButton>(scan, "btn_Assign_Addresses"), Qt::LeftButton);
        QCOMPARE(child<QLabel>(scan, "L_Status")->text(), QString::fromUtf8(mbus_editor::kAssignTickHint));
        QVERIFY(!scan->findChild<TFAssignAddresses*>());
        for (int r = 0; r < meters->rowCount(); ++r) meters->item(r, 0)->setCheckState(Qt::Checked);
        QTest::mouseClick(child<QPushButton>(scan, "btn_Assign_Addresses"), Qt::LeftButton);
        auto* assign = scan->findChild<TFAssignAddresses*>();
        QVERIFY(assign && assign->isVisible());
        auto* plan = child<QTableWidget>(assign, "SG_Assign");
        // From 1 upwards the plan takes the next free address for each ticked meter. The project's
        // node holds 2, so ten meters get 1 and then 3 to 11.
        QCOMPARE(child<QSpinBox>(assign, "SE_Start")->value(), 1);
        QVERIFY(child<QLabel>(assign, "L_Plan")->text().endsWith(
            QStringLiteral("Skipped, in use on the line or in the project: 2")));
        QStringList planned;
        for (int r = 0; r < plan->rowCount(); ++r) planned << plan->item(r, 3)->text();
        QCOMPARE(planned, QStringList({"1", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
        // Starting at 245 leaves room for six meters only.
        child<QSpinBox>(assign, "SE_Start")->setValue(245);
        // Primary addresses for meters end at 250, and 245 to 250 are six. Start then goes back to
        // 1, so that the plan assigned below is again the one kept in `planned`.
        QVERIFY(child<QLabel>(assign, "L_Plan")->text().startsWith(QStringLiteral("Only 6 of 10 meter(s)")));
        child<QSpinBox>(assign, "SE_Start")->setValue(1);

        QTest::mouseClick(child<QPushButton>(assign, "btn_Assign"), Qt::LeftButton);
        QTRY_COMPARE(child<QLabel>(assign, "L_Status")->text(), QStringLiteral("10 of 10 meter(s) answer at their new address"));
        for (int r = 0; r < plan->rowCount(); ++r) {
            QCOMPARE(plan->item(r, 4)->text(), QStringLiteral("answers at ") + planned[r]);
            // The scan window's rows keep their order while their addresses change, so row r of
            // both tables is the same meter.
            QCOMPARE(meters->item(r, 0)->text(), planned[r]);  // the scan's list follows
        }

        QTest::mouseClick(child<QPushButton>(assign, "btn_Add_Assigned"), Qt::LeftButton);
        QCOMPARE(child<QLabel>(assign, "L_Status")->text(), QStringLiteral("Added to the network: 10 meter(s)"));
        // Asks the editor for its network on each call, because undo and redo change it between
        // the calls.
        auto ids = [&editor] {
            QStringList out;
            for (const auto& node : editor.network().groups[0]->nodes) out << QString::number(node->ID);
            return out;
        };
        QCOMPARE(ids(), QStringList({"2"}) + planned);
        // Index 0 is the Boiler, which has no variables, so index 1 is the first meter added. It
        // must bring its variables along, not just an address.
        QVERIFY(!editor.network().groups[0]->nodes[1]->variables.empty());
        // One step: Undo takes all ten back.
        editor.undoStack()->undo();
        QCOMPARE(ids(), QStringList({"2"}));
        editor.undoStack()->redo();
        QCOMPARE(ids().size(), 11);
        assign->close();

        // A primary scan finds every meter at its new address.
        QCOMPARE(primaryScan(scan, 0, 12), planned);
    }

    // The time left counts the addresses still to probe at the time each
    // silent address takes; cancelling clears it.
    void scanShowsTheTimeLeft() {
        SimulatedLine line(KELVARO_TEST_DATA_DIR "/mbus_bus", true);
        // The scan window is built directly on the line here, without an editor or project around
        // it. The line is declared first and so outlives it.
        TFScanBus scan(line);
        scan.show();
        // The simulated meters all sit at 12 or below, so 200 to 250 is 51 silent addresses and no
        // answer changes the estimate. The scan also lasts long enough to be seen running and then
        // stopped.
        child<QSpinBox>(&scan, "SE_First")->setValue(200);
        child<QSpinBox>(&scan, "SE_Last")->setValue(250);
        child<QRadioButton>(&scan, "RB_Quick")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(&scan, "btn_Scan"), Qt::LeftButton);
        auto* left = child<QLabel>(&scan, "L_Time_Left");
        QTRY_VERIFY(left->text().startsWith(QStringLiteral("about ")));
        const QRegularExpression shape(QStringLiteral("^about (\\d+) s left$"));
        // The label goes on changing while the scan runs, so the number is taken from one reading
        // of it.
        const auto match = shape.match(left->text());
        QVERIFY2(match.hasMatch(), qPrintable(left->text()));
        wire::MasterOptions quick;
        quick.quick = true;
        const auto whole = wire::primaryScanSilentTime(quick, 200, 250);
        // An upper bound in microseconds, because some addresses may already be done. Adding
        // 999999 allows for rounding up to a full second: with an estimate of 10200000, 11 s
        // passes (11000000 is at most 11199999) and 12 s fails.
        QVERIFY(match.captured(1).toLongLong() * 1000000 <= whole.count() + 999999);
        QTest::mouseClick(child<QPushButton>(&scan, "btn_Stop_Scan"), Qt::LeftButton);
        QTRY_VERIFY(child<QPushButton>(&scan, "btn_Scan")->isEnabled());
        QCOMPARE(left->text(), QString());
    }

    // A port typed as tcp://HOST:PORT: the estimates include the network's
    // allowance, and the scan runs through the system's line service against
    // the simulated bus behind a serial-to-Ethernet converter on 127.0.0.1.
    void scanThroughANetworkConverter() {
        auto bus = kelvaro::devsim::MBusBus::load(KELVARO_TEST_DATA_DIR "/mbus_bus");
        QVERIFY(bus.has_value());
        // Port 0 lets the system pick a free port, so parallel runs do not clash. The address
        // actually in use comes back from start() and is typed into CB_Port below.
        kelvaro::devsim::MBusLine converter(std::move(*bus), {.dir = KELVARO_TEST_DATA_DIR "/mbus_bus",
                                                              .pacing = false,
                                                              .faults = {},
                                                              .tcp = kelvaro::core::util::HostPort{"127.0.0.1", 0}});
        const auto port = converter.start();
        QVERIFY(port.has_value());
        // Both the service and the converter are declared before the window and so outlive it.
        const auto line = makeSerialMbusLineService();
        TFScanBus scan(*line);
        scan.show();
        child<QSpinBox>(&scan, "SE_First")->setValue(0);
        child<QSpinBox>(&scan, "SE_Last")->setValue(3);
        auto* quick = child<QRadioButton>(&scan, "RB_Quick");
        quick->setChecked(true);
        wire::MasterOptions o{.quick = true};
        const QString serial = quick->text();
        // Taken before a network port is typed, as the value to compare with: the estimate with
        // the default latency.
        QVERIFY(serial.contains(QString::fromStdString(wire::durationText(wire::primaryScanSilentTime(o, 0, 3)))));
        child<QComboBox>(&scan, "CB_Port")->setEditText(QString::fromStdString(*port));
        o.latency = std::chrono::milliseconds(100);
        // Typing the port must change the label at once. The expected text comes from the same
        // estimate function, now with 100 ms of latency.
        QCOMPARE(quick->text(), QStringLiteral("Quick: one probe per silent address (%1 without meters)")
                                    .arg(QString::fromStdString(wire::durationText(wire::primaryScanSilentTime(o, 0, 3)))));
        // The texts are rounded, so a small allowance could vanish in them. This makes sure the
        // check above really tells the two estimates apart.
        QVERIFY(quick->text() != serial);
        QTest::mouseClick(child<QPushButton>(&scan, "btn_Scan"), Qt::LeftButton);
        QTRY_VERIFY(child<QPushButton>(&scan, "btn_Scan")->isEnabled());
        // Four addresses are probed and three of them have a meter.
        QCOMPARE(child<QTableWidget>(&scan, "SG_Meters")->rowCount(), 3);
    }
};

// QTEST_MAIN sets up the application object the widgets need and runs the slots. The moc include
// below is required because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(MbusScanReadTest)
#include "mbus_scan_read_test.moc"
