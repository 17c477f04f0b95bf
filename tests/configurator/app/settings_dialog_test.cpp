// The communication settings dialog: loading, the device-size layout, the
// dot key chain, the checks on OK and their order, saving and Cancel.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "configurator/common/path_text.h"
#include "configurator/settings_dialog/tfpargen.h"
#include "core/settings/communication_settings.h"
#include "fakes.h"

using namespace kelvaro::configurator;
using namespace kelvaro::configurator::testing;
using kelvaro::core::settings::CommunicationSettings;

namespace {

// Members are built in the order they are declared and destroyed in reverse. The message and file
// fakes therefore exist before the services made from them, the services exist before the dialog,
// and the temporary folder goes last. Keep that order when adding a member.
struct Fixture {
    QTemporaryDir dir;
    RecordingMessages messages;
    FakeFiles files;
    Services services{messages, files};
    TFpargen dialog{services};
    QString pargen = dir.filePath("pargen.xml");

    // The folder is still empty here, so the dialog opens on a path without a file and shows the
    // defaults. Until a test presses OK or writes the file itself, a missing pargen.xml means that
    // nothing was saved.
    Fixture() {
        dialog.FormShow(toPath(pargen));
        dialog.show();
    }
    // Looks a control up by its object name. A wrong name or type ends the whole test program
    // through qFatal, so callers use the result without a null check.
    template <typename T = QWidget>
    T* child(const QString& name) const {
        T* found = dialog.findChild<T*>(name);
        if (!found) qFatal("no control %s", qPrintable(name));
        return found;
    }
    QLineEdit* field(const QString& name) const { return child<QLineEdit>(name); }
    // Goes through the combo box, whose change signal switches the layout: 0 is the large device,
    // 1 the small one. Setting the index that is already current sends no signal.
    void setDevice(int index) { child<QComboBox>("CB_Select_Device")->setCurrentIndex(index); }
    void pressOk() { QTest::mouseClick(child<QPushButton>("bitbtn1"), Qt::LeftButton); }
    // isVisibleTo() ignores whether the dialog itself is open. With isVisible() a closed dialog
    // would always report the group as hidden, and the last check of the Cancel test would prove
    // nothing.
    bool ethernetShown() const { return child("GB_Ethernet")->isVisibleTo(&dialog); }
};

}  // namespace

class SettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithDefaultsInLargeLayoutAndSavesThem();
    void deviceSizeSwitchesTheLayout();
    void dotMovesAlongTheEthernetFields();
    void okChecksInOrderAndStopsAtTheFirstFailure_data();
    void okChecksInOrderAndStopsAtTheFirstFailure();
    void loadingKeepsTypedTextAndForcesTheMonthEndLog();
    void cancelLeavesTheFileAndNextOpeningReloadsIt();
    void notWellFormedFileKeepsWhatWasShown();
    void failedSaveIsReportedAndTheDialogStaysOpen();
};

void SettingsDialogTest::opensWithDefaultsInLargeLayoutAndSavesThem() {
    Fixture f;
    QCOMPARE(f.dialog.windowTitle(), QStringLiteral("SET COMMUNICATION"));
    QCOMPARE(f.child<QComboBox>("CB_Select_Device")->currentText(), QStringLiteral("Large Device (6 DIN Modules)"));
    QVERIFY(!f.ethernetShown());
    QVERIFY(f.child<QRadioButton>("RB_Modem_NotUsed")->isChecked());
    QVERIFY(f.child<QRadioButton>("RB_CR_1_Opz")->isChecked());
    QCOMPARE(f.child<QComboBox>("CB_EW_Day")->currentText(), QStringLiteral("Monday"));
    QCOMPARE(f.child<QComboBox>("CB_EY_Month")->currentText(), QStringLiteral("January"));
    QCOMPARE(f.field("E_EM_DD")->text(), QStringLiteral("1"));
    QCOMPARE(f.field("E_IP_4")->text(), QStringLiteral("10"));
    QCOMPARE(f.field("E_GAT_4")->text(), QStringLiteral("1"));
    // The box is ticked and disabled together: the month-end log is always on and the user can't
    // turn it off.
    auto* logEndMonth = f.child<QCheckBox>("CB_Log_End_month");
    QVERIFY(logEndMonth->isChecked());
    QVERIFY(!logEndMonth->isEnabled());

    f.pressOk();
    QVERIFY(f.messages.shown.isEmpty());
    QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
    // Compares the whole file byte for byte with the serialized defaults, so a single field that
    // the dialog changes between loading and saving fails the test.
    QCOMPARE(readAll(f.pargen), QByteArray::fromStdString(kelvaro::core::settings::serializeCommunicationSettings(
                                    kelvaro::core::settings::defaultCommunicationSettings())));
}

void SettingsDialogTest::deviceSizeSwitchesTheLayout() {
    Fixture f;
    auto* dialup = f.child<QRadioButton>("RB_Modem_Dialup");
    auto* gsm = f.child<QRadioButton>("RB_Modem_GSM");
    auto* isdn = f.child<QRadioButton>("RB_Modem_ISDN");
    auto* ok = f.child<QPushButton>("bitbtn1");
    // The large layout's height and the GSM button's position are noted before the switch, so that
    // the way back can be compared exactly.
    const int largeHeight = f.dialog.height();
    const int gsmTop = gsm->y();
    // ISDN is selected while it can still be chosen. The small layout hides it, so the selection
    // has to fall back to "not used" instead of staying on a hidden button.
    isdn->setChecked(true);

    f.setDevice(1);
    QVERIFY(f.ethernetShown());
    QVERIFY(dialup->isHidden());
    QVERIFY(isdn->isHidden());
    QVERIFY(f.child<QRadioButton>("RB_Modem_NotUsed")->isChecked());
    QVERIFY(gsm->y() < gsmTop);  // moved up into Dial-Up's place
    QVERIFY(f.dialog.height() > largeHeight);
    // OK and Cancel sit at the height of the Ethernet group's lower edge.
    const QWidget* ethernet = f.child("GB_Ethernet");
    // The point (0, height) is a widget's lower edge in its own coordinates. Both are mapped into
    // the dialog because the button and the group may have different parents: a button 25 high
    // with its top at 300 gives 325.
    QCOMPARE(ok->mapTo(&f.dialog, QPoint(0, ok->height())).y(),
             ethernet->mapTo(&f.dialog, QPoint(0, ethernet->height())).y());

    f.setDevice(0);
    QVERIFY(!f.ethernetShown());
    QVERIFY(!dialup->isHidden());
    QVERIFY(!isdn->isHidden());
    QCOMPARE(gsm->y(), gsmTop);
    QCOMPARE(f.dialog.height(), largeHeight);
    QVERIFY(f.child<QRadioButton>("RB_Modem_NotUsed")->isChecked());  // not restored
}

void SettingsDialogTest::dotMovesAlongTheEthernetFields() {
    Fixture f;
    f.setDevice(1);
    f.dialog.activateWindow();
    // Keyboard focus needs an active window. Without this wait the typed keys could arrive before
    // any field has the focus.
    QVERIFY(QTest::qWaitForWindowActive(&f.dialog));
    const QStringList chain{"E_IP_1", "E_IP_2", "E_IP_3",  "E_IP_4",  "E_SM_1",  "E_SM_2",
                            "E_SM_3", "E_SM_4", "E_GAT_1", "E_GAT_2", "E_GAT_3", "E_GAT_4"};
    // The fields hold default numbers, and typed digits would be added to them.
    for (const QString& name : chain) f.field(name)->clear();
    f.field("E_IP_1")->setFocus();
    // Twelve dots for twelve fields: the first eleven each move the focus on, and the last one has
    // nowhere to go. It is swallowed, so E_GAT_4 ends as "1" and keeps the focus.
    typeIntoFocus("10.0.0.1.255.255.255.0.10.0.0.1.");
    const QStringList expected{"10", "0", "0", "1", "255", "255", "255", "0", "10", "0", "0", "1"};
    for (int i = 0; i < chain.size(); ++i) QCOMPARE(f.field(chain[i])->text(), expected[i]);
    QCOMPARE(QApplication::focusWidget(), f.field("E_GAT_4"));
}

void SettingsDialogTest::okChecksInOrderAndStopsAtTheFirstFailure_data() {
    QTest::addColumn<int>("device");
    QTest::addColumn<bool>("gateway");
    QTest::addColumn<QStringList>("edits");  // control=text pairs
    QTest::addColumn<QString>("message");    // empty: saved
    QTest::newRow("empty daily hour, other period")
        << 0 << false << QStringList{"E_ED_HH="} << "Error Every Day!! Hour must be between 0 and 23. ";
    QTest::newRow("monthly day 0") << 0 << false << QStringList{"E_EM_DD=0"}
                                   << "Error Every Month!! Day must be between 1 and 31. ";
    QTest::newRow("monthly day 32") << 0 << false << QStringList{"E_EM_DD=32"}
                                    << "Error Every Month!! Day must be between 1 and 31. ";
    // The upper limit itself is accepted; together with the row for 32 it fixes the boundary.
    QTest::newRow("monthly day 31") << 0 << false << QStringList{"E_EM_DD=31"} << QString();
    QTest::newRow("yearly day 0") << 0 << false << QStringList{"E_EY_DD=0"}
                                  << "Error Every Year!! Day must be between 1 and 31. ";
    // The yearly hour is edited first, yet the weekly message is expected: the dialog's own order
    // of checks decides, not the order of the edits.
    QTest::newRow("two wrong: the earlier row") << 0 << false << QStringList{"E_EY_HH=24", "E_EW_MM=60"}
                                                << "Error Every Week!! Minute must be between 0 and 59. ";
    QTest::newRow("identify") << 0 << false << QStringList{"E_Identify=10000"}
                              << "Error Identify!! Identify must be between 0 and 9999. ";
    QTest::newRow("large device: Ethernet unchecked")
        << 0 << true << QStringList{"E_IP_1=999", "E_GAT_1=x"} << QString();
    // A QLineEdit holds 32767 characters unless its limit is raised, so 40000 characters reach the
    // file whole only if the dialog raises it.
    QTest::newRow("large device: no length limit")
        << 0 << false << QStringList{"E_SM_2=" + QString(40000, '7')} << QString();
    QTest::newRow("small device: IP 1") << 1 << false << QStringList{"E_IP_1=256"}
                                        << "Error Ethernet!! IP 1 must be between 0 and 255. ";
    QTest::newRow("small device: mask 4")
        << 1 << false << QStringList{"E_SM_4=-1"} << "Error Ethernet!! SubNet Mask 4 must be between 0 and 255. ";
    // Gateway 300 is accepted because the gateway box is off; the next row ticks the box and the
    // same text is refused.
    QTest::newRow("small device, no gateway") << 1 << false << QStringList{"E_GAT_2=300"} << QString();
    QTest::newRow("small device with gateway")
        << 1 << true << QStringList{"E_GAT_2=300"} << "Error Ethernet!! Gateway 2 must be between 0 and 255. ";
}

void SettingsDialogTest::okChecksInOrderAndStopsAtTheFirstFailure() {
    QFETCH(int, device);
    QFETCH(bool, gateway);
    QFETCH(QStringList, edits);
    QFETCH(QString, message);
    Fixture f;
    f.setDevice(device);
    f.child<QCheckBox>("CB_EN_GAT")->setChecked(gateway);
    // Splits at the first equals sign: "E_IP_1=256" gives the field E_IP_1 and the text 256, and
    // "E_ED_HH=" gives an empty text.
    for (const QString& edit : edits) f.field(edit.section('=', 0, 0))->setText(edit.section('=', 1));
    f.pressOk();

    if (message.isEmpty()) {
        QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('\n')));
        QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
        // Unchecked texts are saved as typed.
        const auto saved = kelvaro::core::settings::loadCommunicationSettings(toPath(f.pargen));
        QVERIFY(saved.has_value());
        for (const QString& edit : edits) QVERIFY(readAll(f.pargen).contains(edit.section('=', 1).toUtf8()));
        return;
    }
    // Exactly one message, even in the row with two wrong fields, shows that checking stops at the
    // first failure.
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown[0].first, RecordingMessages::Error);
    QCOMPARE(f.messages.shown[0].second, message);
    QVERIFY(f.dialog.isVisible());
    // The fixture's folder started without the file, so its absence shows that a refused OK writes
    // nothing.
    QVERIFY(!QFile::exists(f.pargen));
}

void SettingsDialogTest::loadingKeepsTypedTextAndForcesTheMonthEndLog() {
    Fixture f;
    CommunicationSettings stored;
    // The stored texts are not simply the shown ones: device "2" selects index 1, option "6"
    // selects the button numbered 7, and month "11" is December, since the months count from 0.
    stored.Select_Device = "2";
    stored.Ser_Modem = "2";
    stored.MBUS_Opzione = "6";
    stored.ED_Hour = "07";
    stored.EW_Day = "9";  // outside the weekday list
    stored.EY_Month = "11";
    stored.Log_End_Month = "0";
    stored.EN_GAT = "1";
    stored.IP_1 = "10";
    QByteArray xml = QByteArray::fromStdString(kelvaro::core::settings::serializeCommunicationSettings(stored));
    // Puts a 0 into the file even where the serializer has written 1, so that loading really meets
    // a switched-off month-end log.
    xml.replace("<Log_End_Month>1<", "<Log_End_Month>0<");
    writeText(f.pargen, xml);

    f.dialog.FormShow(toPath(f.pargen));
    QCOMPARE(f.child<QComboBox>("CB_Select_Device")->currentIndex(), 1);
    QVERIFY(f.ethernetShown());
    QVERIFY(f.child<QRadioButton>("RB_Modem_GSM")->isChecked());
    QVERIFY(f.child<QRadioButton>("RB_CR_7_Opz")->isChecked());
    QCOMPARE(f.field("E_ED_HH")->text(), QStringLiteral("07"));
    // Day 9 has no entry in the list, so nothing is selected. The stored text must survive all the
    // same, as the saved file shows further down.
    QCOMPARE(f.child<QComboBox>("CB_EW_Day")->currentIndex(), -1);
    QCOMPARE(f.child<QComboBox>("CB_EY_Month")->currentText(), QStringLiteral("December"));
    QVERIFY(f.child<QCheckBox>("CB_Log_End_month")->isChecked());
    QVERIFY(f.child<QCheckBox>("CB_EN_GAT")->isChecked());

    f.pressOk();
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('\n')));
    const QByteArray saved = readAll(f.pargen);
    // Device "2" is saved as 1, the index it was shown as, and the month-end log goes from 0 to 1.
    // The hour keeps its leading zero and the unknown weekday 9 is written back unchanged.
    for (const char* expected : {"<Select_Device>1</Select_Device>", "<ED_Hour>07</ED_Hour>", "<EW_Day>9</EW_Day>",
                                 "<Log_End_Month>1</Log_End_Month>", "<IP_1>10</IP_1>"})
        QVERIFY2(saved.contains(expected), expected);
}

void SettingsDialogTest::cancelLeavesTheFileAndNextOpeningReloadsIt() {
    Fixture f;
    f.field("E_Identify")->setText("42");
    f.pressOk();
    // This first save, with identify 42, is the state that Cancel must leave alone.
    const QByteArray saved = readAll(f.pargen);

    // OK has closed the dialog, so it has to be loaded and shown again before Cancel can be
    // pressed.
    f.dialog.FormShow(toPath(f.pargen));
    f.dialog.show();
    f.field("E_Identify")->setText("7");
    f.setDevice(1);
    QTest::mouseClick(f.child<QPushButton>("bitbtn2"), Qt::LeftButton);
    QCOMPARE(f.dialog.result(), int(QDialog::Rejected));
    QCOMPARE(readAll(f.pargen), saved);

    // Opening again reads the file, which drops both the typed 7 and the small layout left over
    // from the cancelled session.
    f.dialog.FormShow(toPath(f.pargen));
    QCOMPARE(f.field("E_Identify")->text(), QStringLiteral("42"));
    QCOMPARE(f.child<QComboBox>("CB_Select_Device")->currentIndex(), 0);
    QVERIFY(!f.ethernetShown());
}

void SettingsDialogTest::notWellFormedFileKeepsWhatWasShown() {
    Fixture f;
    f.field("E_Identify")->setText("1234");
    f.setDevice(1);
    // Shown values diverge from the layout's: the layout must not be re-applied.
    f.child<QComboBox>("CB_Select_Device")->blockSignals(true);
    // With its signals blocked the combo box goes to 0 while the Ethernet group stays shown. If
    // the failed load applied the layout for index 0, the group would disappear and the last check
    // would fail.
    f.setDevice(0);
    f.child<QComboBox>("CB_Select_Device")->blockSignals(false);
    // The text breaks off inside a closing tag, so the parser rejects the file as a whole,
    // although a device value can already be read in it.
    writeText(f.pargen, "<Par_Gen><Select_Device>1</Select");

    f.dialog.FormShow(toPath(f.pargen));
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown[0].first, RecordingMessages::Error);
    QVERIFY(f.messages.shown[0].second.contains("pargen.xml"));
    QCOMPARE(f.field("E_Identify")->text(), QStringLiteral("1234"));
    QVERIFY(f.ethernetShown());
}

void SettingsDialogTest::failedSaveIsReportedAndTheDialogStaysOpen() {
    Fixture f;
    const QString unwritable = f.dir.filePath("gone/pargen.xml");  // its folder does not exist
    f.dialog.FormShow(toPath(unwritable));
    f.pressOk();
    // The count covers the opening as well: a file that isn't there is not reported on loading,
    // only the save that fails.
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown[0].first, RecordingMessages::Error);
    QVERIFY(f.dialog.isVisible());
    QVERIFY(!QFile::exists(unwritable));
}

// Creates the QApplication that the widgets need and runs the private slots as tests. The moc file
// is included below because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"
