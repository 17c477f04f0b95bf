/*
 * Drives the TFemcy dialog through its named widgets and checks the lists, fields, messages and
 * emcydef files that result. A test may first write emcydef.xml, then opens the dialog on the test
 * directory, types into fields, clicks buttons, and reads back either dialog.tables() or the
 * written file. The two tabs hold separate lists but share one file, where a bit of bypass_set
 * tells them apart. messages_ keeps growing within a test, so the expected counts depend on the
 * order of the clicks and on where it is cleared.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include "configurator/gateway/tfemcy.h"
#include "core/gateway/messages.h"
#include "fakes.h"

using namespace gwtest;
using kelvaro::configurator::TFemcy;
namespace msg = kelvaro::core::gateway::msg;

namespace {

// Builds one entry; the masks not passed in are fixed. bypass_set packs three values: bit 0 is the
// enabled box, bits 1 to 4 the alias choice, bit 5 the tab. So 11 = 1 + 5*2 is enabled, alias 5,
// tab A; 43 = 32 + 11 is the same on tab B; 30 = 15*2 is not enabled, alias 15, tab A.
QByteArray row(const char* id, const char* mask, int bypass) {
    return QByteArray("<row id_dev=\"") + id + "\" mask_eq_ec=\"" + mask +
           "\" mask_eq_er=\"2\" mask_eq_m1=\"3\" mask_eq_m2=\"4\" mask_eq_m3=\"5\" enmask_eq_ec=\"6\" "
           "enmask_eq_er=\"7\" enmask_eq_m1=\"8\" enmask_eq_m2=\"9\" enmask_eq_m3=\"10\" bypass_set=\"" +
           QByteArray::number(bypass) + "\"/>";
}

}  // namespace

// QObject must stay the first base, as moc requires. DialogTestBase has no access specifier and is
// therefore a private base.
class TFemcyTest : public QObject, DialogTestBase {
    Q_OBJECT

    static QListWidget* list(QObject* d, const char* tab) {
        return child<QListWidget>(d, QStringLiteral("ListBox_") + tab);
    }

private slots:
    // QtTest calls this before every test function. The tests count on starting without the files
    // named here and with no messages recorded.
    void init() {
        reset({"emcydef.xml", "emcydef.csv"});
    }

    void opensWithoutFileAndShowsTheTexts() {
        TFemcy dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Set Traslate EMCY"));
        QCOMPARE(messages_.infos, QStringList{msg::kXmlNotFound});
        auto* tabs = child<QTabWidget>(&dialog, "PageControl");
        QCOMPARE(tabs->tabText(0), QStringLiteral("From CAN A"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("From CAN B"));
        QCOMPARE(child<QGroupBox>(&dialog, "GB_Alias_A")->title(), QStringLiteral("Allias use"));
        QCOMPARE(child<QAbstractButton>(&dialog, "btn_Modify_A")->text(), QStringLiteral("Modify ENCY"));
        QCOMPARE(child<QAbstractButton>(&dialog, "btn_Modify_B")->text(), QStringLiteral("Modify EMCY"));
        QCOMPARE(child<QRadioButton>(&dialog, "RB_Alias0_B")->text(), QStringLiteral("No traslate ID CANB"));
        QCOMPARE(child<QRadioButton>(&dialog, "RB_Alias1_A")->text(), QStringLiteral("Error code byte  HIGH"));
        QCOMPARE(child<QCheckBox>(&dialog, "CB_Enabled_A")->text(), QStringLiteral("Enabled_Traslate to CANB"));
        QVERIFY(child<QRadioButton>(&dialog, "RB_Alias0_A")->isChecked());
        QCOMPARE(list(&dialog, "A")->count(), 0);
    }

    // One file fills both tabs. Entries keep their file order, so 10 stays before 9, and 12 goes
    // to tab B because 43 has bit 5 set.
    void readsEntriesAndShowsTheFirstOfEachTab() {
        writeText(file("emcydef.xml"), "<emcydef>" + row("10", "1", 11) + row("12", "", 43) + row("9", "0", 30) +
                                           "</emcydef>");
        TFemcy dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        QVERIFY(messages_.all().isEmpty());
        QCOMPARE(lines(list(&dialog, "A")), (QStringList{"10", "9"}));
        QCOMPARE(lines(list(&dialog, "B")), QStringList{"12"});
        QCOMPARE(edit(&dialog, "E_id_dev_B")->text(), QStringLiteral("12"));
        // The file holds an empty mask_eq_ec for 12; reading the XML turns it into "0", whereas an
        // import leaves it empty.
        QCOMPARE(edit(&dialog, "E_mask_eq_ec_B")->text(), QStringLiteral("0"));
        QVERIFY(child<QCheckBox>(&dialog, "CB_Enabled_B")->isChecked());
        QVERIFY(child<QRadioButton>(&dialog, "RB_Alias5_B")->isChecked());
        QVERIFY(child<QRadioButton>(&dialog, "RB_Alias5_A")->isChecked());

        // Alias 15 is no choice: showing it leaves the choice as it was.
        clickLine(&dialog, list(&dialog, "A"), 1);
        QCOMPARE(edit(&dialog, "E_id_dev_A")->text(), QStringLiteral("9"));
        QVERIFY(child<QRadioButton>(&dialog, "RB_Alias5_A")->isChecked());
        // 30 has bit 0 clear, so the box follows the entry even though the radio buttons do not
        // move.
        QVERIFY(!child<QCheckBox>(&dialog, "CB_Enabled_A")->isChecked());
    }

    void newModifyDeleteWithRefusals() {
        TFemcy dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        // Drops the report of the missing file, so that the counts below start from zero.
        messages_.clear();

        click(&dialog, "btn_New_A");  // empty identifier
        QCOMPARE(messages_.infos, QStringList{msg::kIndexNotValid});

        edit(&dialog, "E_id_dev_A")->setText("10");
        child<QCheckBox>(&dialog, "CB_Enabled_A")->setChecked(true);
        child<QRadioButton>(&dialog, "RB_Alias5_A")->setChecked(true);
        click(&dialog, "btn_New_A");
        edit(&dialog, "E_id_dev_A")->setText("9");
        child<QCheckBox>(&dialog, "CB_Enabled_A")->setChecked(false);
        child<QRadioButton>(&dialog, "RB_Alias0_A")->setChecked(true);
        click(&dialog, "btn_New_A");
        QCOMPARE(lines(list(&dialog, "A")), (QStringList{"10", "9"}));
        // A new entry becomes the current line, so the Modify clicks below act on index 1 of
        // tables().a.
        QCOMPARE(list(&dialog, "A")->currentRow(), 1);

        click(&dialog, "btn_New_A");  // 9 again on the same tab
        QCOMPARE(messages_.infos.size(), 2);
        edit(&dialog, "E_id_dev_B")->setText("9");  // accepted on the other tab
        click(&dialog, "btn_New_B");
        QCOMPARE(lines(list(&dialog, "B")), QStringList{"9"});

        // Modify without changing the identifier: no check, other fields
        // stored, an empty mask becomes "0".
        edit(&dialog, "E_mask_eq_m3_A")->setText("77");
        edit(&dialog, "E_mask_eq_ec_A")->clear();
        click(&dialog, "btn_Modify_A");
        QCOMPARE(messages_.infos.size(), 2);
        // texts follows the attribute order of a row: index 1 is mask_eq_ec and index 5 is
        // mask_eq_m3.
        QCOMPARE(dialog.tables().a[1].texts[5], std::string("77"));
        QCOMPARE(dialog.tables().a[1].texts[1], std::string("0"));

        // Changing it to one of another line is refused.
        edit(&dialog, "E_id_dev_A")->setText("10");
        click(&dialog, "btn_Modify_A");
        QCOMPARE(messages_.infos.last(), QString::fromLatin1(msg::kIndexNotValid));
        // The refusal leaves the line for 9 current, which is why the next Modify turns that one
        // into 8.
        QCOMPARE(lines(list(&dialog, "A")), (QStringList{"10", "9"}));
        edit(&dialog, "E_id_dev_A")->setText("8");
        click(&dialog, "btn_Modify_A");
        QCOMPARE(lines(list(&dialog, "A")), (QStringList{"10", "8"}));

        click(&dialog, "btn_Delete_B");
        QCOMPARE(list(&dialog, "B")->count(), 0);
        QVERIFY(dialog.tables().b.empty());
        click(&dialog, "btn_Delete_B");  // nothing selected: nothing happens
        // Three in all: the empty identifier, the second 9, and the change to 10.
        QCOMPARE(messages_.infos.size(), 3);

        click(&dialog, "btn_OK");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QByteArray xml = readText(file("emcydef.xml"));
        // The file is sorted by the identifier's number: the list shows 10 before 8, and a sort as
        // text would also put "10" first.
        QVERIFY(xml.startsWith("<emcydef><row id_dev=\"8\" mask_eq_ec=\"0\""));
        QVERIFY(xml.contains("id_dev=\"10\" mask_eq_ec=\"0\""));
        // 11 = 1 + 5*2 comes from the box and radio button set for 10. Tab B is empty by now, so
        // this entry ends the file.
        QVERIFY(xml.endsWith("bypass_set=\"11\"/></emcydef>"));
    }

    // A non-numeric identifier can be loaded and listed; the integer check comes when OK is about
    // to write.
    void cancelWritesNothingAndOkReportsABadIdentifier() {
        writeText(file("emcydef.xml"), "<emcydef>" + row("ten", "1", 0) + "</emcydef>");
        TFemcy dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        click(&dialog, "btn_OK");
        QCOMPARE(messages_.errors, QStringList{"'ten' is not a valid integer value"});
        // The failed OK neither accepts nor closes the dialog, so result() still has its initial
        // 0.
        QCOMPARE(dialog.result(), 0);
        // Modify changes the entry shown at opening, in memory alone. The file must still hold
        // "ten" after Cancel.
        edit(&dialog, "E_id_dev_A")->setText("11");
        click(&dialog, "btn_Modify_A");
        click(&dialog, "btn_Cancel");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(readText(file("emcydef.xml")).contains("\"ten\""));
    }

    void exportAndImport() {
        TFemcy dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        files_.nextOpen = fixture("emcydef.xls");
        messages_.clear();
        click(&dialog, "btn_Import");
        QVERIFY(messages_.all().isEmpty());
        QCOMPARE(lines(list(&dialog, "A")), (QStringList{"10", "9"}));
        QCOMPARE(lines(list(&dialog, "B")), QStringList{"12"});
        QCOMPARE(edit(&dialog, "E_mask_eq_ec_B")->text(), QString());  // imported as it stands
        QVERIFY(child<QRadioButton>(&dialog, "RB_Alias5_A")->isChecked());

        click(&dialog, "btn_Export");
        // Export writes tab A and then tab B in list order, unsorted. A line has the identifier,
        // ten masks and the packed bypass value, with a comma after every field, and empty masks
        // stay empty.
        QCOMPARE(readText(file("emcydef.csv")), QByteArray("10,65535,255,1,2,3,4,5,6,7,8,11,\r\n"
                                                           "9,0,0,0,0,0,0,0,0,0,0,0,\r\n"
                                                           "12,,1,1,1,1,1,1,1,1,1,43,\r\n"));
        QCOMPARE(dialog.result(), 0);

        // A workbook without the expected sheet empties the lists and fields and reports nothing.
        files_.nextOpen = fixture("nosheet.xls");
        click(&dialog, "btn_Import");
        QCOMPARE(list(&dialog, "A")->count(), 0);
        QCOMPARE(edit(&dialog, "E_id_dev_A")->text(), QString());
        QVERIFY(messages_.all().isEmpty());
        // Neither Import nor Export touches the XML file; that takes OK.
        QVERIFY(!QFile::exists(file("emcydef.xml")));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TFemcyTest)
#include "tfemcy_test.moc"
