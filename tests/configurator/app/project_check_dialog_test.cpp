// The Check project dialog: places and problems in their own columns, long
// problems readable whole, the size the rows need and the size the user left.
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include "configurator/app/project_check_dialog.h"
#include "configurator/common/path_text.h"
#include "configurator/common/window_size.h"
#include "core/project/project_check.h"
#include "core/workspace/workspace.h"
#include "fakes.h"

using namespace kelvaro::configurator;
using namespace kelvaro::configurator::testing;
using kelvaro::core::ErrorWhere;
using kelvaro::core::project::Problem;
using kelvaro::core::project::ProjectCheck;
using kelvaro::core::project::Severity;

namespace {

// Tests how a project check becomes table rows and how the dialog showing them is sized.
// ProjectCheckDialog::rowOf is tested first alone, on hand-written messages and on those
// checkProject reports for a faulty folder, then the dialog is filled through showCheck and
// measured once it is on screen. The problem helper builds one entry, an error unless a severity
// is given, and longCheck gathers three that the dialog tests share. The last test runs the dialog
// twice over one folder, where only the settings file carries the size across.
Problem problem(std::string message, ErrorWhere where, Severity severity = Severity::Error) {
    return Problem{severity, kelvaro::core::ErrorKind::InvalidValue, std::move(where), std::move(message)};
}

const std::string kLong =
    "M_Bus.xml: group 1 (2400 baud, EVEN), node 2 (ID 7 - Heat meter of the flat on the third floor, east side): "
    "Secondary_address 123456789 is outside 0..99999999; the device gets its last 8 digits, 23456789, and polls the "
    "meter at that address, which the meter on the second floor, west side, answers as well, so both readings come "
    "from one meter and the other meter's values are never read";
// The item repeats word for word what kLong says between the file name and the message proper.
// That lets the place be cut out of the text, and the dialog test relies on it when it looks for
// "node 2" in the problem column.
const ErrorWhere kLongWhere{"M_Bus.xml", 0, 0,
                            "group 1 (2400 baud, EVEN), node 2 (ID 7 - Heat meter of the flat on the third floor, "
                            "east side)"};

// The order matters: the long problem is second, so the tests find it in row 1. Its neighbours are
// short, one with a line and column and one with neither.
ProjectCheck longCheck() {
    ProjectCheck check;
    check.problems.push_back(problem("pargen.xml: ED_Hour (E_ED_HH): Hour must be between 0 and 23. ",
                                     {"pargen.xml", 1, 96, "ED_Hour"}));
    check.problems.push_back(problem(kLong, kLongWhere, Severity::Warning));
    check.problems.push_back(problem("device images: bank.bin: 15000 of 16384 bytes used", {"bin", 0, 0, "bank.bin"},
                                     Severity::Warning));
    return check;
}

}  // namespace

class ProjectCheckDialogTest : public QObject {
    Q_OBJECT
private slots:
    void placeAndProblemAreSplit_data();
    void placeAndProblemAreSplit();
    void realProblemsDoNotRepeatTheirPlace();
    void longProblemIsReadableAtTheSizeItOpens();
    void nothingLeftSaysSo();
    void sizeIsRememberedThroughTheWorkspace();
};

// Qt Test runs this slot before the test of the same name, once per row added here. The first four
// columns are the input for rowOf, the last two the expected cells.
void ProjectCheckDialogTest::placeAndProblemAreSplit_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("text");
    QTest::newRow("setting") << "pargen.xml: ED_Hour (E_ED_HH): Error Every Day!! Hour must be between 0 and 23. "
                             << "pargen.xml" << 1 << "ED_Hour" << "pargen.xml: ED_Hour (E_ED_HH)"
                             << "Error Every Day!! Hour must be between 0 and 23.";
    QTest::newRow("node") << "M_Bus.xml: group 1 (2400 baud, EVEN), node 1 (ID 300 - Boiler): Error!! ID out of range"
                          << "M_Bus.xml" << 0 << "group 1 (2400 baud, EVEN), node 1 (ID 300 - Boiler)"
                          << "M_Bus.xml: group 1 (2400 baud, EVEN), node 1 (ID 300 - Boiler)"
                          << "Error!! ID out of range";
    // Text in front of the file name belongs to the place as well: "device images: " stays in the
    // first cell and only "attribute Dim is missing" is left for the second.
    QTest::newRow("built item") << "device images: M_Bus.xml: group 1, node 3, variable 1: attribute Dim is missing"
                                << "M_Bus.xml" << 4 << "group 1, node 3, variable 1"
                                << "device images: M_Bus.xml: group 1, node 3, variable 1"
                                << "attribute Dim is missing";
    QTest::newRow("xml fault") << "M_Bus.xml: not well-formed XML: Start-end tags mismatch at line 1, column 22"
                               << "M_Bus.xml" << 1 << "" << "M_Bus.xml, line 1, column 22"
                               << "not well-formed XML: Start-end tags mismatch";
    QTest::newRow("bin path") << "device images: /p/Plant1/bin: the folder does not exist" << "bin" << 0 << ""
                              << "device images: /p/Plant1/bin" << "the folder does not exist";
    // With no place in the message, the cell is put together from the file and the item, and the
    // message stays whole.
    QTest::newRow("no place in text") << "something odd" << "pargen.xml" << 0 << "Identify"
                                      << "pargen.xml: Identify" << "something odd";
    // The item is the subject of the sentence, so it stays in the problem and the place is the
    // file alone. Cutting it out would leave "is missing; it is taken as 0".
    QTest::newRow("item as subject") << "pargen.xml: En_Log is missing; it is taken as 0" << "pargen.xml" << 0
                                     << "En_Log" << "pargen.xml" << "En_Log is missing; it is taken as 0";
}

void ProjectCheckDialogTest::placeAndProblemAreSplit() {
    QFETCH(QString, message);
    QFETCH(QString, file);
    QFETCH(int, line);
    QFETCH(QString, item);
    const auto row = ProjectCheckDialog::rowOf(
        problem(message.toStdString(), {file.toStdString(), line, line ? 22 : 0, item.toStdString()}));
    QTEST(row.where, "where");
    QTEST(row.problem, "text");
}

// Whatever the check reports, the problem column does not begin with the
// file, and the item is in one column only.
void ProjectCheckDialogTest::realProblemsDoNotRepeatTheirPlace() {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("Plant1");
    // Both files hold values to complain about: hour 99, address part 300, node ID 300 and two
    // nodes with ID 5. The bin folder is left out on purpose.
    writeText(dir.filePath("Plant1/pargen.xml"), "<Par_Gen><Select_Device>0</Select_Device><ED_Hour>99</ED_Hour>"
                                                 "<IP_1>300</IP_1></Par_Gen>");
    writeText(dir.filePath("Plant1/M_Bus.xml"),
              "<M-Bus_Network Title=\"T\"><Group Baudrate=\"3\" Parity=\"1\"><Nodo ID=\"300\" Descrizione=\"Boiler\"/>"
              "<Nodo ID=\"5\" Descrizione=\"Pump\"/><Nodo ID=\"5\" Descrizione=\"Pump\"/></Group></M-Bus_Network>");
    const auto check = kelvaro::core::project::checkProject(toPath(dir.filePath("Plant1")));
    QVERIFY(check.problems.size() >= 4);  // settings, network, bin folder
    for (const auto& p : check.problems) {
        const auto row = ProjectCheckDialog::rowOf(p);
        QVERIFY2(!row.where.isEmpty() && !row.problem.isEmpty(), p.message.c_str());
        // An empty file name would fail here too, since every string starts with the empty one, so
        // each problem has to name its file.
        QVERIFY2(!row.problem.startsWith(QString::fromStdString(p.where.file)), p.message.c_str());
        const QString item = QString::fromStdString(p.where.item);
        // Comparing the two results with != demands exactly one of them: an item in both columns
        // fails, and so does an item in neither.
        if (!item.isEmpty()) QVERIFY2(row.where.contains(item) != row.problem.contains(item), p.message.c_str());
    }
}

// The dialog opens with every row in view; the long problem wraps over
// several lines, and again to the new width when the dialog is narrowed; its
// tooltip holds the whole message.
void ProjectCheckDialogTest::longProblemIsReadableAtTheSizeItOpens() {
    ProjectCheckDialog dialog;
    dialog.showCheck(longCheck());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* table = dialog.table();
    const int line = table->fontMetrics().height();
    // Row heights may settle only after further events, so this retries for a while instead of
    // looking once. Three text lines prove that the problem wraps.
    QTRY_VERIFY(table->rowHeight(1) >= 3 * line);
    // The header's length is the sum of all row heights, so fitting the viewport means that no row
    // needs scrolling to.
    QVERIFY(table->verticalHeader()->length() <= table->viewport()->height());
    QVERIFY(table->horizontalHeader()->length() <= table->viewport()->width());
    QVERIFY(!table->horizontalScrollBar()->isVisible());
    QCOMPARE(table->item(1, 2)->toolTip(), QString::fromStdString(kLong));
    QCOMPARE(table->item(1, 1)->toolTip(), table->item(1, 1)->text());
    QVERIFY(!table->item(1, 2)->text().contains("node 2"));

    // Kept from the opening width, as the measure for the narrowed dialog: at half the width the
    // same text needs more lines, so the row must grow beyond it.
    const int wide = table->rowHeight(1);
    dialog.resize(dialog.width() / 2, dialog.height());
    QTRY_VERIFY(table->rowHeight(1) > wide);
    QVERIFY(table->horizontalHeader()->length() <= table->viewport()->width() + 1);
}

void ProjectCheckDialogTest::nothingLeftSaysSo() {
    ProjectCheckDialog dialog;
    auto* result = dialog.findChild<QLabel*>("L_CheckResult");
    dialog.showCheck(longCheck());
    dialog.show();
    // isVisible is true only when the parent is on screen as well, so the dialog is shown before
    // the label is looked at. Otherwise this check would pass whatever showCheck did.
    QVERIFY(!result->isVisible());
    dialog.showCheck({});
    QCOMPARE(dialog.table()->rowCount(), 0);
    QVERIFY(result->isVisible());
    QCOMPARE(result->text(), QStringLiteral("No problems found"));
}

// The size the dialog is left at comes back in the next run, through the
// settings file, whatever size the rows would ask for.
void ProjectCheckDialogTest::sizeIsRememberedThroughTheWorkspace() {
    QTemporaryDir dir;
    // One run: a fresh workspace on the folder, the dialog shown and closed
    // at `leave` (or as it opened), the settings written.
    const auto run = [&](std::optional<QSize> leave) {
        kelvaro::core::workspace::Workspace workspace(toPath(dir.path()));
        workspace.startUp();
        ProjectCheckDialog dialog;
        // Connected before the dialog is shown, so that a stored size can take effect by the time
        // `opened` is read.
        rememberWindowSize(&dialog, workspace);
        dialog.showCheck(longCheck());
        dialog.show();
        // A failed run returns an invalid QSize, -1 by -1, which can't pass for the 700 by 420
        // expected from the second run.
        if (!QTest::qWaitForWindowExposed(&dialog)) return QSize();
        const QSize opened = dialog.size();
        if (leave) dialog.resize(*leave);
        // Closing comes before saveSettings, so the size the dialog was left at is there to be
        // written.
        dialog.reject();
        return workspace.saveSettings() ? opened : QSize();
    };
    // The first run must open at some other size, or the second run opening at 700 by 420 would
    // prove nothing.
    QVERIFY(run(QSize(700, 420)) != QSize(700, 420));
    QVERIFY(readAll(dir.filePath("Kelvaro_ConcentratorMBus.ini")).contains("FProjectCheck=700x420"));
    QCOMPARE(run(std::nullopt), QSize(700, 420));
}

QTEST_MAIN(ProjectCheckDialogTest)
#include "project_check_dialog_test.moc"
