/*
 * Checks the TFWemcy dialog, which shows words with 16 bits each as a tree per tab. Choosing a
 * tree item decides what the fields show and what Modify changes: the keys for a word, mask and
 * positions for a bit. The tests therefore set the current item before they type or click. Changes
 * stay in dialog.tables() until OK writes emcyword.xml.
 */
#include <QGroupBox>
#include <QLineEdit>
#include <QTreeWidget>

#include "configurator/gateway/tfwemcy.h"
#include "core/gateway/messages.h"
#include "fakes.h"

using namespace gwtest;
using kelvaro::configurator::TFWemcy;
namespace msg = kelvaro::core::gateway::msg;

namespace {

// Builds one word with its 16 bits. Bit n gets the mask "m" plus n, so a test can tell from the
// text which bit is shown. poscomp applies to bit 3 alone; the other bits have 0.
QByteArray row(const char* index, const char* sub, const char* ext, const char* devid, const char* poscomp = "0") {
    QByteArray r = QByteArray("<row index_addrm=\"") + index + "\" subindex=\"" + sub + "\" extdata=\"" + ext +
                   "\" devid=\"" + devid + "\"";
    for (int n = 0; n < 16; ++n) {
        const QByteArray b = "bit" + QByteArray::number(n);
        r += " " + b + "_b0=\"m" + QByteArray::number(n) + "\" " + b + "_b1=\"\" " + b + "_poscomp=\"" +
             (n == 3 ? QByteArray(poscomp) : QByteArray("0")) + "\"";
    }
    return r + "/>";
}

}  // namespace

// moc requires QObject as the first base.
class TFWemcyTest : public QObject, DialogTestBase {
    Q_OBJECT

    static QTreeWidget* tree(QObject* d, const char* tab) {
        return child<QTreeWidget>(d, QStringLiteral("TreeView_") + tab);
    }
    // Collects the words only; the bits are children of these items and are left out.
    static QStringList labels(QTreeWidget* t) {
        QStringList out;
        for (int i = 0; i < t->topLevelItemCount(); ++i) out << t->topLevelItem(i)->text(0);
        return out;
    }
    // Types the three keys that together identify a word. Nothing is stored until New or Modify is
    // clicked.
    static void setKeys(QObject* d, const char* tab, const char* index, const char* sub, const char* devid) {
        const QString sfx = QStringLiteral("_") + tab;
        edit(d, "E_Index" + sfx)->setText(index);
        edit(d, "E_Subindex" + sfx)->setText(sub);
        edit(d, "E_Devid" + sfx)->setText(devid);
    }

private slots:
    // Runs before every test function, so that one test's files do not reach the next.
    void init() {
        reset({"emcyword.xml", "emcyword.csv"});
    }

    void opensWithoutFile() {
        TFWemcy dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Define EMCY Word"));
        QCOMPARE(messages_.infos, QStringList{msg::kXmlNotFound});
        QCOMPARE(child<QGroupBox>(&dialog, "GB_Word_A")->title(), QStringLiteral("Word n°  Emcy Define"));
        QCOMPARE(child<QGroupBox>(&dialog, "GB_Bit_B")->title(), QStringLiteral("Mask BIT n°  Define"));
        QCOMPARE(tree(&dialog, "A")->topLevelItemCount(), 0);
    }

    void treeNumbersBitsAndPositions() {
        // extdata picks the tree: 0 is tab A and 1 is tab B. The row with 2 belongs to neither, so
        // tab A shows three words and tab B one.
        writeText(file("emcyword.xml"), "<emcyword>" + row("0x2000", "1", "0", "5") +
                                            row("0x2000", "2", "0", "5", "37") + row("1", "1", "2", "1") +
                                            row("0x3000", "0", "0", "3") + row("7", "7", "1", "7") +
                                            "</emcyword>");
        TFWemcy dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        QVERIFY(messages_.all().isEmpty());
        QTreeWidget* a = tree(&dialog, "A");
        QCOMPARE(labels(a), (QStringList{"W0", "W1", "W2"}));
        QCOMPARE(labels(tree(&dialog, "B")), QStringList{"W0"});
        QCOMPARE(a->topLevelItem(0)->childCount(), 16);
        QCOMPARE(a->topLevelItem(0)->child(15)->text(0), QStringLiteral("Bit15"));
        QVERIFY(!a->topLevelItem(0)->icon(0).isNull());

        // Bit 3 of W1: position 17 + 4 = 21 in the tree.
        a->setCurrentItem(a->topLevelItem(1)->child(3));
        // 37 = 2*16 + 5: the high part goes to the first field, the low part to the second.
        QCOMPARE(edit(&dialog, "E_Emcy1_A")->text(), QStringLiteral("2"));
        QCOMPARE(edit(&dialog, "E_Emcy2_A")->text(), QStringLiteral("5"));
        QCOMPARE(edit(&dialog, "E_Mask1_A")->text(), QStringLiteral("m3"));
        QCOMPARE(edit(&dialog, "E_Subindex_A")->text(), QStringLiteral("2"));
        QCOMPARE(child<QGroupBox>(&dialog, "GB_Word_B")->title(), QStringLiteral("Word n°1 Emcy Define "));
        QCOMPARE(child<QGroupBox>(&dialog, "GB_Bit_A")->title(), QStringLiteral("Mask BIT n°21 Define"));

        // A word item empties the bit fields.
        a->setCurrentItem(a->topLevelItem(2));
        QCOMPARE(edit(&dialog, "E_Emcy1_A")->text(), QString());
        QCOMPARE(edit(&dialog, "E_Devid_A")->text(), QStringLiteral("3"));

        // Delete W1, add a word: it is numbered W3.
        a->setCurrentItem(a->topLevelItem(1)->child(0));
        click(&dialog, "btn_Delete_A");  // a bit item: nothing happens
        QCOMPARE(a->topLevelItemCount(), 3);
        // Delete needs the word item itself; with one of its bits chosen it does nothing.
        a->setCurrentItem(a->topLevelItem(1));
        click(&dialog, "btn_Delete_A");
        QCOMPARE(labels(a), (QStringList{"W0", "W2"}));
        setKeys(&dialog, "A", "0x4000", "0", "9");
        click(&dialog, "btn_New_A");
        // Two words are left before New, so the number comes neither from their count nor from the
        // gap at W1, but goes on from the highest one given.
        QCOMPARE(labels(a), (QStringList{"W0", "W2", "W3"}));

        // The row with extdata 2 is gone from the file; the others sorted.
        click(&dialog, "btn_OK");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QByteArray xml = readText(file("emcyword.xml"));
        QVERIFY(!xml.contains("extdata=\"2\""));
        const int w3000 = xml.indexOf("\"0x3000\"");
        const int w2000 = xml.indexOf("\"0x2000\"");
        const int w4000 = xml.indexOf("\"0x4000\"");
        const int b7 = xml.indexOf("extdata=\"1\"");
        // The words of tab A are ordered by devid before index: 3 for 0x3000, 5 for 0x2000, 9 for
        // 0x4000. Tab B follows as a whole, since its devid 7 stands after 9. indexOf gives -1 for
        // a missing text, which the first comparison and the chain rule out.
        QVERIFY(w3000 >= 0 && w3000 < w2000 && w2000 < w4000 && w4000 < b7);
    }

    void newAndModifyWithRefusals() {
        TFWemcy dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        messages_.clear();
        // An empty subindex alone is enough to refuse the word.
        setKeys(&dialog, "A", "0x2000", "", "5");
        click(&dialog, "btn_New_A");
        QCOMPARE(messages_.infos, QStringList{msg::kIndexNotValid});
        setKeys(&dialog, "A", "0x2000", "1", "5");
        click(&dialog, "btn_New_A");
        click(&dialog, "btn_New_A");
        // The second click repeats the keys of the word just added and is refused.
        QCOMPARE(messages_.infos.size(), 2);
        setKeys(&dialog, "B", "0x2000", "1", "5");
        click(&dialog, "btn_New_B");
        // The same keys are accepted on the other tab, as uniqueness holds per tab.
        QCOMPARE(tree(&dialog, "B")->topLevelItemCount(), 1);
        setKeys(&dialog, "A", "0x2000", "2", "5");
        click(&dialog, "btn_New_A");
        QCOMPARE(messages_.infos.size(), 2);

        QTreeWidget* a = tree(&dialog, "A");
        // A fresh bit has no positions: its fields stay empty.
        a->setCurrentItem(a->topLevelItem(0)->child(4));
        QCOMPARE(edit(&dialog, "E_Emcy1_A")->text(), QString());
        edit(&dialog, "E_Mask1_A")->setText("255");
        edit(&dialog, "E_Emcy1_A")->setText("2");
        edit(&dialog, "E_Emcy2_A")->setText("x");
        click(&dialog, "btn_Modify_A");
        QCOMPARE(messages_.errors, QStringList{"'x' is not a valid integer value"});
        // The mask typed before the bad position is not stored either: both positions are checked
        // before anything changes.
        QCOMPARE(dialog.tables().a[0].bits[4].b0, std::string());
        edit(&dialog, "E_Emcy2_A")->setText("5");
        click(&dialog, "btn_Modify_A");
        QCOMPARE(dialog.tables().a[0].bits[4].b0, std::string("255"));
        // 2*16 + 5 = 37, the same packing that reading takes apart.
        QCOMPARE(dialog.tables().a[0].bits[4].poscomp, std::string("37"));

        // Word keys: refused when they equal another word's, kept otherwise.
        a->setCurrentItem(a->topLevelItem(1));
        setKeys(&dialog, "A", "0x2000", "1", "5");
        click(&dialog, "btn_Modify_A");
        QCOMPARE(messages_.infos.size(), 3);
        // The refused change leaves the stored subindex as it was.
        QCOMPARE(dialog.tables().a[1].subindex, std::string("2"));
        setKeys(&dialog, "A", "0x2000", "3", "5");
        click(&dialog, "btn_Modify_A");
        QCOMPARE(dialog.tables().a[1].subindex, std::string("3"));

        click(&dialog, "btn_Cancel");
        // Everything above took place in memory, so Cancel leaves no file behind.
        QVERIFY(!QFile::exists(file("emcyword.xml")));
    }

    void exportAndImport() {
        TFWemcy dialog(services_);
        dialog.openFor(dir_.path().toStdString());
        setKeys(&dialog, "A", "0x2000", "1", "5");
        // A word that the import must replace; if it were kept, tab A would show two words.
        click(&dialog, "btn_New_A");
        files_.nextOpen = fixture("emcyword.xls");
        messages_.clear();
        click(&dialog, "btn_Import");
        QVERIFY(messages_.all().isEmpty());
        // Numbering starts again at W0 after an import.
        QCOMPARE(labels(tree(&dialog, "A")), QStringList{"W0"});
        QCOMPARE(labels(tree(&dialog, "B")), QStringList{"W0"});
        QCOMPARE(dialog.tables().b[0].index_addrm, std::string("0x3000"));
        QCOMPARE(edit(&dialog, "E_Index_A")->text(), QString());

        click(&dialog, "btn_Export");
        const QList<QByteArray> lines = readText(file("emcyword.csv")).split('\n');
        // Two words, and the empty piece after the last line end.
        QCOMPARE(lines.size(), 3);
        // Four keys come first (index, subindex, extdata, devid), then b0, b1 and poscomp for bit
        // after bit: 0, 255, 37 is bit 0 and 1, 254, 38 is bit 1.
        QVERIFY(lines[0].startsWith("0x2000,1,0,5,0,255,37,1,254,38,"));
        QVERIFY(lines[1].startsWith("0x3000,0,1,3,0,255,16,"));
        // 4 keys + 16 bits * 3 values = 52 fields, each followed by a comma.
        QCOMPARE(lines[1].count(','), 52);
        QVERIFY(!QFile::exists(file("emcyword.xml")));

        // A workbook that cannot be read empties the trees without a message.
        files_.nextOpen = fixture("damaged.xls");
        click(&dialog, "btn_Import");
        QCOMPARE(tree(&dialog, "A")->topLevelItemCount(), 0);
        QVERIFY(messages_.all().isEmpty());
    }
};

// The moc output must be included because the class lives in this .cpp.
QTEST_MAIN(TFWemcyTest)
#include "tfwemcy_test.moc"
