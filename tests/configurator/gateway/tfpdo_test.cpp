/*
 * Tests the TFpdo dialog, whose two grids hold the PDOs for the directions CanA to CanB and CanB
 * to CanA. Grid row 0 carries the captions and column 0 a running number, so the first PDO sits in
 * row 1 and its cobid in column 1. Opening rebuilds both grids from rpdodef.xml, edits go straight
 * into the cells, and OK checks, sorts and writes them back. Export and Import move the grids to
 * CSV and from a workbook without closing the dialog or writing the XML.
 */
#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>

#include "configurator/gateway/tfpdo.h"
#include "core/gateway/messages.h"
#include "fakes.h"

using namespace gwtest;
using kelvaro::configurator::TFpdo;
namespace msg = kelvaro::core::gateway::msg;

// QObject must be the first base for moc to accept the class.
class TFpdoTest : public QObject, DialogTestBase {
    Q_OBJECT

    static QString cell(QTableWidget* grid, int row, int column) {
        // A QTableWidget cell without an item returns null; it counts as empty here, so tests need
        // not know which of the two the dialog leaves.
        return grid->item(row, column) ? grid->item(row, column)->text() : QString();
    }
    // Creates the item if the cell has none; the grid takes ownership of it.
    static void setCell(QTableWidget* grid, int row, int column, const QString& text) {
        if (!grid->item(row, column)) grid->setItem(row, column, new QTableWidgetItem);
        grid->item(row, column)->setText(text);
    }

private slots:
    // Runs before every test function. Several tests check that rpdodef.xml does not exist at the
    // end, which needs it to be absent at the start.
    void init() {
        reset({"rpdodef.xml", "rpdodef.csv"});
    }

    void opensEmptyWithoutFileAndOkCreatesIt() {
        TFpdo dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Define Traslate PDO"));
        QCOMPARE(messages_.infos, QStringList{msg::kXmlNotFound});
        auto* tabs = child<QTabWidget>(&dialog, "PageControl");
        QCOMPARE(tabs->tabText(0), QStringLiteral("PDO From CanA to CanB"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("PDO From CanB to CanA"));
        auto* grid = child<QTableWidget>(&dialog, "SG_PdoA");
        // One caption row and ten empty rows, the smallest size the grid takes in these tests.
        QCOMPARE(grid->rowCount(), 11);
        QCOMPARE(grid->columnCount(), 6);
        const QStringList header{"N", "cobid", "id_dev_orig", "en_bypass", "posind", "n_tpdo"};
        for (int c = 0; c < 6; ++c) QCOMPARE(cell(grid, 0, c), header[c]);
        QCOMPARE(cell(grid, 1, 0), QStringLiteral("0"));
        QCOMPARE(cell(grid, 10, 0), QStringLiteral("9"));
        QCOMPARE(cell(grid, 1, 1), QString());
        // The captions are ordinary cells, so they have to be protected from editing one by one.
        QVERIFY(!(grid->item(0, 1)->flags() & Qt::ItemIsEditable));

        click(&dialog, "btn_OK");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(readText(file("rpdodef.xml")), QByteArray("<rpdodef/>"));
    }

    void execForRunsModallyUntilOk() {
        TFpdo dialog(services_);
        // execFor blocks in its own event loop, so the click must be queued beforehand. The zero
        // timer fires once that loop runs; without it the test would never return.
        QTimer::singleShot(0, &dialog, [&dialog] { click(&dialog, "btn_OK"); });
        QCOMPARE(dialog.execFor(dir_.path().toStdString()), int(QDialog::Accepted));
        QCOMPARE(readText(file("rpdodef.xml")), QByteArray("<rpdodef/>"));
    }

    void readsRowsIntoTheirGridsAndRebuildsOnEachOpening() {
        // Bit 1 of en_bypass is the direction and bit 0 the value shown in the cell: 3 = 2 + 1
        // goes to grid A as "1", and 0 goes to grid B as "0".
        writeText(file("rpdodef.xml"),
                  R"(<rpdodef><row cobid="0x181" id_dev_orig="1" en_bypass="3" posind="2" n_tpdo="3"/>)"
                  R"(<row cobid="0x182" id_dev_orig="4" en_bypass="0" posind="5" n_tpdo="6"/></rpdodef>)");
        TFpdo dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        QVERIFY(messages_.all().isEmpty());
        auto* a = child<QTableWidget>(&dialog, "SG_PdoA");
        auto* b = child<QTableWidget>(&dialog, "SG_PdoB");
        QCOMPARE(cell(a, 1, 1), QStringLiteral("0x181"));
        QCOMPARE(cell(a, 1, 3), QStringLiteral("1"));
        QCOMPARE(cell(b, 1, 1), QStringLiteral("0x182"));
        QCOMPARE(cell(b, 1, 3), QStringLiteral("0"));
        QCOMPARE(cell(b, 1, 5), QStringLiteral("6"));

        // Edits of a cancelled opening do not survive the next one.
        setCell(a, 2, 1, QStringLiteral("0x100"));
        click(&dialog, "btn_Cancel");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // The same dialog is opened again and keeps its grid widgets, so the pointers a and b
        // remain valid.
        dialog.openFor(dir_.path().toStdString());
        QCOMPARE(cell(a, 2, 1), QString());
        QVERIFY(readText(file("rpdodef.xml")).contains("0x182"));
    }

    void moreThanTenRowsOfADirectionAreKept() {
        QByteArray xml = "<rpdodef>";
        // Twelve rows of one direction, two more than the usual ten. The cobids 0 to 11 ascend as
        // numbers but not as text, where "10" would come before "2".
        for (int i = 0; i < 12; ++i) {
            xml += "<row cobid=\"" + QByteArray::number(i) +
                   "\" id_dev_orig=\"\" en_bypass=\"3\" posind=\"\" n_tpdo=\"\"/>";
        }
        writeText(file("rpdodef.xml"), xml + "</rpdodef>");
        TFpdo dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        auto* a = child<QTableWidget>(&dialog, "SG_PdoA");
        // Twelve rows and the captions; the grid of the other direction does not grow with it.
        QCOMPARE(a->rowCount(), 13);
        QCOMPARE(cell(a, 12, 0), QStringLiteral("11"));
        QCOMPARE(cell(a, 12, 1), QStringLiteral("11"));
        QCOMPARE(child<QTableWidget>(&dialog, "SG_PdoB")->rowCount(), 11);
        click(&dialog, "btn_OK");
        // The output must equal the input byte for byte, so nothing was cut off and the order is
        // numeric.
        QCOMPARE(readText(file("rpdodef.xml")), xml + "</rpdodef>");
        // The next opening of a smaller table shows ten rows again.
        writeText(file("rpdodef.xml"), "<rpdodef/>");
        dialog.openFor(dir_.path().toStdString());
        QCOMPARE(a->rowCount(), 11);
    }

    void okWritesSortedAndRefusesANonIntegerCobid() {
        TFpdo dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        auto* a = child<QTableWidget>(&dialog, "SG_PdoA");
        setCell(a, 1, 1, QStringLiteral("0x181"));
        setCell(a, 1, 3, QStringLiteral("1"));
        setCell(a, 2, 1, QStringLiteral("0x180"));
        setCell(a, 4, 1, QStringLiteral("0x100"));  // after the empty third row: not written
        setCell(child<QTableWidget>(&dialog, "SG_PdoB"), 1, 1, QStringLiteral("abc"));
        messages_.clear();
        click(&dialog, "btn_OK");
        QCOMPARE(messages_.errors, QStringList{"'abc' is not a valid integer value"});
        // One bad cobid in either grid stops the whole write: the valid rows of grid A are not
        // saved and the dialog stays open.
        QCOMPARE(dialog.result(), 0);
        QVERIFY(!QFile::exists(file("rpdodef.xml")));

        setCell(child<QTableWidget>(&dialog, "SG_PdoB"), 1, 1, QString());
        click(&dialog, "btn_OK");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // 0x180 was typed second but is written first. Its empty en_bypass cell counts as 0 and
        // gives 2 + 0 = 2, while 0x181 gives 2 + 1 = 3.
        QCOMPARE(readText(file("rpdodef.xml")),
                 QByteArray(R"(<rpdodef><row cobid="0x180" id_dev_orig="" en_bypass="2" posind="" n_tpdo=""/>)"
                            R"(<row cobid="0x181" id_dev_orig="" en_bypass="3" posind="" n_tpdo=""/></rpdodef>)"));
    }

    void exportWritesBothGridsAndLeavesTheDialogOpen() {
        TFpdo dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        setCell(child<QTableWidget>(&dialog, "SG_PdoB"), 1, 1, QStringLiteral("0x5"));
        setCell(child<QTableWidget>(&dialog, "SG_PdoB"), 1, 3, QStringLiteral("1"));
        click(&dialog, "btn_Export");
        QCOMPARE(dialog.result(), 0);
        const QList<QByteArray> lines = readText(file("rpdodef.csv")).split('\n');
        // Eleven rows per grid, captions and empty rows included; the piece after the last line
        // end makes 23.
        QCOMPARE(lines.size(), 23);  // 22 lines, each ended
        // The third field is two digits: the grid, 0 for A and 1 for B, then 1 if the en_bypass
        // cell holds "1". The caption text is not "1", hence 00.
        QCOMPARE(lines[0], QByteArray("cobid,id_dev_orig,00,posind,n_tpdo,\r"));
        QCOMPARE(lines[1], QByteArray(",,00,,,\r"));
        QCOMPARE(lines[12], QByteArray("0x5,,11,,,\r"));
        QVERIFY(!QFile::exists(file("rpdodef.xml")));
    }

    void importFillsGridsFromTheWorkbook() {
        TFpdo dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        auto* a = child<QTableWidget>(&dialog, "SG_PdoA");
        auto* b = child<QTableWidget>(&dialog, "SG_PdoB");

        setCell(a, 1, 1, QStringLiteral("kept"));
        click(&dialog, "btn_Import");  // no workbook chosen: nothing happens
        QCOMPARE(cell(a, 1, 1), QStringLiteral("kept"));

        files_.nextOpen = fixture("rpdodef.xls");
        messages_.clear();
        click(&dialog, "btn_Import");
        // The file selection starts in the directory the dialog was opened for.
        QCOMPARE(files_.startDirs.last(), dir_.path());
        QCOMPARE(files_.filters.last(), QStringLiteral("File EXCEL (*.xls)"));
        QCOMPARE(cell(a, 1, 1), QStringLiteral("0x181"));
        QCOMPARE(cell(a, 1, 3), QStringLiteral("1"));
        QCOMPARE(cell(a, 2, 1), QStringLiteral("0x200"));
        // A cobid is taken over as the text of the cell, decimal here, and is not rewritten as
        // hexadecimal.
        QCOMPARE(cell(b, 1, 1), QStringLiteral("385"));
        QCOMPARE(cell(b, 2, 4), QStringLiteral("2.5"));
        // Captions and running numbers are in place after an import too.
        QCOMPARE(cell(b, 0, 1), QStringLiteral("cobid"));
        QCOMPARE(cell(b, 3, 0), QStringLiteral("2"));
        QCOMPARE(dialog.result(), 0);

        // A workbook without the sheet, or a damaged one: the grids are
        // emptied and nothing is said.
        for (const char* name : {"nosheet.xls", "damaged.xls"}) {
            files_.nextOpen = fixture(QString::fromLatin1(name));
            click(&dialog, "btn_Import");
            QCOMPARE(cell(a, 1, 1), QString());
            QCOMPARE(cell(b, 1, 1), QString());
        }
        QVERIFY(messages_.all().isEmpty());
        QVERIFY(!QFile::exists(file("rpdodef.xml")));
    }

    void columnWidthFollowsTheDialogWidth() {
        TFpdo dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        // Layout and resize events need a visible window, so the size is changed after the window
        // is exposed.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.resize(900, 500);
        // The window system may apply the new size later, so this waits for it.
        QTRY_COMPARE(dialog.width(), 900);
        auto* tabs = child<QTabWidget>(&dialog, "PageControl");
        // Six columns share the page width, less 5 pixels apiece. A page 880 wide would give 147 -
        // 5 = 142.
        const int expected = qRound(tabs->currentWidget()->width() / 6.0) - 5;
        QCOMPARE(child<QTableWidget>(&dialog, "SG_PdoA")->horizontalHeader()->defaultSectionSize(), expected);
    }
};

// moc output for a class defined in a .cpp has to be included there.
QTEST_MAIN(TFpdoTest)
#include "tfpdo_test.moc"
