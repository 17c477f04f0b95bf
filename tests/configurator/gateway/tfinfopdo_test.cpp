/*
 * Exercises the TFInfopdo dialog, which attaches SDO entries to PDOs. The PDO lists come from
 * rpdodef.xml, the entries below them from sdopdo.xml, and sdo.xml supplies keys that may not be
 * used again. A PDO must be chosen before its entries show or New has an effect, and choosing one
 * empties the fields, so the tests click first and type afterwards. OK writes sdopdo.xml from the
 * tables in memory; Cancel leaves it as it was.
 */
#include <QLineEdit>
#include <QRadioButton>

#include "configurator/gateway/tfinfopdo.h"
#include "core/gateway/messages.h"
#include "fakes.h"

using namespace gwtest;
using kelvaro::configurator::TFInfopdo;
namespace msg = kelvaro::core::gateway::msg;

namespace {

// Builds one PDO row in which cobid and en_bypass vary. Bit 1 of en_bypass picks the tab in this
// dialog: 0 and 1 land on tab A, 3 on tab B.
QByteArray pdo(const char* cobid, int bypass) {
    return QByteArray("<row cobid=\"") + cobid + "\" id_dev_orig=\"\" en_bypass=\"" + QByteArray::number(bypass) +
           "\" posind=\"\" n_tpdo=\"\"/>";
}

}  // namespace

// QObject comes first among the bases because moc requires it.
class TFInfopdoTest : public QObject, DialogTestBase {
    Q_OBJECT

    static QListWidget* list(QObject* d, const QString& name) { return child<QListWidget>(d, name); }
    // Fills the fields of one tab without storing anything; a click on New or Modify must follow.
    // high and low pick radio buttons by number and end up in poscomp as high*16 + low, so 2 and 5
    // give 37.
    static void setEntry(QObject* d, const char* tab, const char* index, const char* sub, int high, int low) {
        const QString sfx = QStringLiteral("_") + tab;
        edit(d, "E_Index" + sfx)->setText(index);
        edit(d, "E_Subindex" + sfx)->setText(sub);
        child<QRadioButton>(d, QStringLiteral("RB_High%1").arg(high) + sfx)->setChecked(true);
        child<QRadioButton>(d, QStringLiteral("RB_Low%1").arg(low) + sfx)->setChecked(true);
    }
    static bool checked(QObject* d, const QString& name) { return child<QRadioButton>(d, name)->isChecked(); }

    // Writes a consistent set of three files. nrpdo is the one-based place of a PDO within its
    // tab, with 128 added for tab B: 2 is 0x182, the second PDO of tab A, and 129 = 128 + 1 is
    // 0x281. Tab A has three PDOs, so nrpdo 5 has no match.
    void writeProject() {
        writeText(file("sdo.xml"), R"(<sdo><row conf="0" IndexA="0x2000" SubindexA="1"/>)"
                                   R"(<row conf="1" IndexA="0x2100" SubindexA="0"/></sdo>)");
        writeText(file("rpdodef.xml"), "<rpdodef>" + pdo("0x181", 0) + pdo("0x182", 1) + pdo("0x281", 3) +
                                           pdo("0x183", 0) + "</rpdodef>");
        writeText(file("sdopdo.xml"), R"(<sdopdo><row index="0x3000" subindex="1" nrpdo="2" poscomp="37"/>)"
                                      R"(<row index="0x3000" subindex="2" nrpdo="5" poscomp="0"/>)"
                                      R"(<row index="0x3001" subindex="0" nrpdo="129" poscomp="8"/></sdopdo>)");
    }

private slots:
    // Runs before every test function; the names cover the three inputs and the CSV that Export
    // creates.
    void init() {
        reset({"sdo.xml", "rpdodef.xml", "sdopdo.xml", "sdopdo.csv"});
    }

    void opensWithoutFilesReportingEach() {
        TFInfopdo dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Define Store PDO"));
        // The order matters: the files are looked for as sdo.xml, rpdodef.xml, sdopdo.xml, and a
        // missing one does not stop the next from being tried.
        QCOMPARE(messages_.infos,
                 (QStringList{msg::kSdoXmlNotFound, msg::kPdoXmlNotFound, msg::kSdoPdoXmlNotFound}));
        QCOMPARE(list(&dialog, "LB_Pdo_A")->count(), 0);
        QVERIFY(checked(&dialog, "RB_High0_A"));
        QCOMPARE(child<QRadioButton>(&dialog, "RB_Low8_B")->text(), QStringLiteral("B8"));
        click(&dialog, "btn_OK");
        // With no entries OK still creates the file, holding just the root element.
        QCOMPARE(readText(file("sdopdo.xml")), QByteArray("<sdopdo/>"));
    }

    void listsPdosAndEntries() {
        writeProject();
        TFInfopdo dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        QVERIFY(messages_.all().isEmpty());
        QCOMPARE(lines(list(&dialog, "LB_Pdo_A")), (QStringList{"0x181", "0x182", "0x183"}));
        QCOMPARE(lines(list(&dialog, "LB_Pdo_B")), QStringList{"0x281"});
        // Nothing is chosen yet after opening, so the entry list is empty although PDO 0x182 has
        // one.
        QCOMPARE(list(&dialog, "LB_Sdo_A")->count(), 0);

        clickLine(&dialog, list(&dialog, "LB_Pdo_A"), 1);
        QCOMPARE(lines(list(&dialog, "LB_Sdo_A")), QStringList{"Sdo0"});
        clickLine(&dialog, list(&dialog, "LB_Sdo_A"), 0);
        QCOMPARE(edit(&dialog, "E_Index_A")->text(), QStringLiteral("0x3000"));
        // 37 = 2*16 + 5, hence High2 and Low5.
        QVERIFY(checked(&dialog, "RB_High2_A"));
        QVERIFY(checked(&dialog, "RB_Low5_A"));

        // Choosing the PDO again empties the fields.
        clickLine(&dialog, list(&dialog, "LB_Pdo_A"), 1);
        QCOMPARE(edit(&dialog, "E_Index_A")->text(), QString());
        QVERIFY(checked(&dialog, "RB_High0_A"));

        // Moving through the PDO list with the keyboard follows it.
        list(&dialog, "LB_Pdo_A")->setFocus();
        QTest::keyClick(list(&dialog, "LB_Pdo_A"), Qt::Key_Up);
        QCOMPARE(list(&dialog, "LB_Pdo_A")->currentRow(), 0);
        // PDO 0x181 has no entries, so an empty list shows that the key press took effect.
        QCOMPARE(list(&dialog, "LB_Sdo_A")->count(), 0);

        // The row for PDO 5 was dropped; OK writes the rest.
        click(&dialog, "btn_OK");
        QCOMPARE(readText(file("sdopdo.xml")),
                 QByteArray(R"(<sdopdo><row index="0x3000" subindex="1" nrpdo="2" poscomp="37"/>)"
                            R"(<row index="0x3001" subindex="0" nrpdo="129" poscomp="8"/></sdopdo>)"));
    }

    void positionsWithoutAChoiceShowNone() {
        writeText(file("rpdodef.xml"), "<rpdodef>" + pdo("0x181", 0) + "</rpdodef>");
        // The first entry has a valid position, 37. 250 splits into 15 and 10, which are no
        // choices. The negative values catch plain division: in C++ -1 gives quotient 0 and
        // remainder -1, and -17 gives -1 and -1. All three must fall back to 0 and 0 as a pair.
        writeText(file("sdopdo.xml"), R"(<sdopdo><row index="1" subindex="1" nrpdo="1" poscomp="37"/>)"
                                      R"(<row index="1" subindex="2" nrpdo="1" poscomp="-1"/>)"
                                      R"(<row index="1" subindex="3" nrpdo="1" poscomp="-17"/>)"
                                      R"(<row index="1" subindex="4" nrpdo="1" poscomp="250"/></sdopdo>)");
        TFInfopdo dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        clickLine(&dialog, list(&dialog, "LB_Pdo_A"), 0);
        for (int row = 1; row < 4; ++row) {
            // Going back to the first entry sets High2 again. Without it the buttons would already
            // stand at 0 from the previous round and prove nothing.
            clickLine(&dialog, list(&dialog, "LB_Sdo_A"), 0);
            QVERIFY(checked(&dialog, "RB_High2_A"));
            clickLine(&dialog, list(&dialog, "LB_Sdo_A"), row);
            QCOMPARE(edit(&dialog, "E_Subindex_A")->text(), QString::number(row + 1));
            QVERIFY(checked(&dialog, "RB_High0_A"));
            QVERIFY(checked(&dialog, "RB_Low0_A"));
        }
    }

    void newModifyDeleteWithRefusals() {
        writeProject();
        TFInfopdo dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        setEntry(&dialog, "A", "0x2001", "1", 2, 5);
        click(&dialog, "btn_New_A");  // no PDO selected: nothing happens
        QVERIFY(messages_.all().isEmpty());

        clickLine(&dialog, list(&dialog, "LB_Pdo_A"), 0);
        // 8192 is 0x2000, so keys are compared by value and not by their text.
        setEntry(&dialog, "A", "8192", "1", 2, 5);  // an SDO of sdo.xml on this tab
        click(&dialog, "btn_New_A");
        QCOMPARE(messages_.infos, QStringList{msg::kSdoAlreadyExists});
        // The entry belongs to another PDO than the chosen one, so a key must be unique across the
        // PDOs of a tab.
        setEntry(&dialog, "A", "0x3000", "1", 2, 5);  // stored on PDO 2 already
        click(&dialog, "btn_New_A");
        QCOMPARE(messages_.infos.last(), QString::fromLatin1(msg::kIndexOrSubindexNotValid));
        setEntry(&dialog, "A", "0x2000", "one", 2, 5);
        click(&dialog, "btn_New_A");
        QCOMPARE(messages_.errors, QStringList{"'one' is not a valid integer value"});
        // None of the three refused attempts may leave a partly stored entry behind.
        QVERIFY(dialog.tables().a.pdos[0].sdos.empty());

        setEntry(&dialog, "A", "0x2000", "2", 2, 5);
        click(&dialog, "btn_New_A");
        setEntry(&dialog, "A", "0x2000", "3", 0, 1);
        click(&dialog, "btn_New_A");
        QCOMPARE(lines(list(&dialog, "LB_Sdo_A")), (QStringList{"Sdo0", "Sdo1"}));
        QCOMPARE(dialog.tables().a.pdos[0].sdos[0].poscomp, std::string("37"));
        // Two infos and one error so far; the two accepted entries added no message.
        QCOMPARE(messages_.all().size(), 3);

        // The SDO of tab CanA is accepted on tab CanB.
        clickLine(&dialog, list(&dialog, "LB_Pdo_B"), 0);
        setEntry(&dialog, "B", "0x2000", "1", 0, 0);
        click(&dialog, "btn_New_B");
        // The entry for 0x3001 from the file plus the new one. The conf="0" row of sdo.xml blocks
        // 0x2000 subindex 1 on tab A alone.
        QCOMPARE(dialog.tables().b.pdos[0].sdos.size(), 2u);

        // Modify keeps its own key; Delete removes without a question.
        clickLine(&dialog, list(&dialog, "LB_Pdo_A"), 0);
        clickLine(&dialog, list(&dialog, "LB_Sdo_A"), 1);
        setEntry(&dialog, "A", "0x2000", "3", 8, 8);
        click(&dialog, "btn_Modify_A");
        // 8*16 + 8 = 136. The key equals the entry's own and is not taken as a duplicate.
        QCOMPARE(dialog.tables().a.pdos[0].sdos[1].poscomp, std::string("136"));
        // Subindex 2 belongs to Sdo0 of the same PDO, so this change is refused.
        setEntry(&dialog, "A", "0x2000", "2", 8, 8);
        click(&dialog, "btn_Modify_A");
        QCOMPARE(messages_.infos.last(), QString::fromLatin1(msg::kIndexOrSubindexNotValid));
        clickLine(&dialog, list(&dialog, "LB_Sdo_A"), 0);
        click(&dialog, "btn_Delete_A");
        // The remaining entry keeps its label; deleting Sdo0 does not renumber Sdo1.
        QCOMPARE(lines(list(&dialog, "LB_Sdo_A")), QStringList{"Sdo1"});
        QCOMPARE(dialog.tables().a.pdos[0].sdos.size(), 1u);
        QVERIFY(messages_.questions.isEmpty());

        click(&dialog, "btn_OK");
        const QByteArray xml = readText(file("sdopdo.xml"));
        QVERIFY(xml.startsWith(R"(<sdopdo><row index="0x2000" subindex="3" nrpdo="1" poscomp="136"/>)"));
        // Within PDO 129, 0x2000 was added after 0x3001 but is written before it, so OK sorts the
        // entries.
        QVERIFY(xml.endsWith(R"(<row index="0x2000" subindex="1" nrpdo="129" poscomp="0"/>)"
                             R"(<row index="0x3001" subindex="0" nrpdo="129" poscomp="8"/></sdopdo>)"));
    }

    // Copy and Paste work on the fields alone, with no PDO chosen, and what was copied on one tab
    // is not offered on the other.
    void copyPastePerTab() {
        writeProject();
        TFInfopdo dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        setEntry(&dialog, "A", "0x10", "2", 3, 4);
        click(&dialog, "btn_Paste_A");  // nothing copied yet
        QCOMPARE(edit(&dialog, "E_Index_A")->text(), QStringLiteral("0x10"));
        click(&dialog, "btn_Copy_A");
        setEntry(&dialog, "A", "", "", 0, 0);
        click(&dialog, "btn_Paste_B");
        QCOMPARE(edit(&dialog, "E_Index_B")->text(), QString());
        click(&dialog, "btn_Paste_A");
        QCOMPARE(edit(&dialog, "E_Index_A")->text(), QStringLiteral("0x10"));
        QCOMPARE(edit(&dialog, "E_Subindex_A")->text(), QStringLiteral("2"));
        QVERIFY(checked(&dialog, "RB_High3_A"));
        QVERIFY(checked(&dialog, "RB_Low4_A"));
        // Paste must not store an entry: 0x182 keeps the one it was loaded with and the other PDOs
        // stay empty.
        for (const auto& pdo : dialog.tables().a.pdos) QVERIFY(pdo.sdos.size() <= 1);
    }

    void exportImportAndCancel() {
        writeProject();
        const QByteArray before = readText(file("sdopdo.xml"));
        TFInfopdo dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        click(&dialog, "btn_Export");
        // The columns are index, subindex, nrpdo and poscomp. The row for PDO 5 is missing because
        // it was already dropped on opening.
        QCOMPARE(readText(file("sdopdo.csv")), QByteArray("0x3000,1,2,37,\r\n0x3001,0,129,8,\r\n"));

        clickLine(&dialog, list(&dialog, "LB_Pdo_A"), 1);
        files_.nextOpen = fixture("nosheet.xls");
        click(&dialog, "btn_Import");  // no sheet: the entries stay
        // The entries survive in the tables, but the lists are rebuilt and the chosen PDO is lost,
        // so none show.
        QCOMPARE(list(&dialog, "LB_Sdo_A")->count(), 0);
        QCOMPARE(dialog.tables().a.pdos[1].sdos.size(), 1u);

        files_.nextOpen = fixture("sdopdo.xls");
        click(&dialog, "btn_Import");
        QVERIFY(messages_.all().isEmpty());
        QCOMPARE(lines(list(&dialog, "LB_Pdo_A")), (QStringList{"0x181", "0x182", "0x183"}));
        QCOMPARE(dialog.tables().a.pdos[0].sdos.size(), 1u);
        QCOMPARE(dialog.tables().a.pdos[0].sdos[0].poscomp, std::string("37"));
        // The file had subindex 1 here and 0x3001 on tab B; the new values show that the import
        // replaces entries instead of adding to them.
        QCOMPARE(dialog.tables().a.pdos[1].sdos[0].subindex, std::string("2"));
        QCOMPARE(dialog.tables().b.pdos[0].sdos[0].index, std::string("0x2100"));
        clickLine(&dialog, list(&dialog, "LB_Pdo_A"), 0);
        QCOMPARE(lines(list(&dialog, "LB_Sdo_A")), QStringList{"Sdo0"});

        click(&dialog, "btn_Cancel");
        QCOMPARE(readText(file("sdopdo.xml")), before);
    }
};

// The moc output is included below because the class is defined in this .cpp.
QTEST_MAIN(TFInfopdoTest)
#include "tfinfopdo_test.moc"
