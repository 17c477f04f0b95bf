// The serial and Ethernet update front-ends: port list and port test, the
// address and the ping, the options, and the exact argument lists the
// updaters are started with (through a stand-in program that records them).
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "configurator/common/background_work.h"
#include "configurator/common/path_text.h"
#include "configurator/common/qt_app_services.h"
#include "configurator/net/icmp_echo.h"
#include "configurator/update/tfbootser.h"
#include "configurator/update/tfboottcp.h"
#include "core/util/atomic_file.h"
#include "core/util/file_read.h"
#include "core/util/cut_off_write.h"
#include "core/util/port_messages.h"
#include "core/workspace/workspace.h"
#include "fakes.h"

using namespace kelvaro::configurator;
using namespace kelvaro::configurator::testing;
using kelvaro::core::workspace::Workspace;

namespace {

// The result labels are compared with these exact colours, and serialConnectSaysWhatHappened also
// takes green in a data row to mean that the port opened.
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

// Where the program lies and where its data are: one folder (a program that
// keeps its data beside it), or an installed program in "bin" whose data
// are in a folder of their own.
enum class Folders { Together, Apart };

Workspace workspaceIn(const QTemporaryDir& dir, Folders folders) {
    if (folders == Folders::Together) return Workspace(toPath(dir.path()));
    QDir(dir.path()).mkpath(QStringLiteral("bin"));
    return Workspace({toPath(dir.filePath("data")), kelvaro::core::workspace::DataFolderKind::PerUser},
                     toPath(dir.filePath("bin")));
}

// A program folder with a project Plant1, the stand-in updaters beside the
// program, and both front-ends on it.
struct Fixture {
    // The folder comes first because later members are built from its path and because it must
    // outlive them: members are destroyed in reverse order, so the folder is removed last.
    QTemporaryDir dir;
    QString argsFile = dir.filePath("args.txt");
    RecordingMessages messages;
    FakeFiles files;
    Services services{messages, files};
    FakePorts ports;
    FakeEcho echo;
    // This runner starts real processes, so the recorded arguments are the ones a program truly
    // receives. Tests that need a chosen exit code build their own AppServices around a
    // RecordingRunner.
    SystemProgramRunner runner;
    RecordingWeb web;
    AppServices app{ports, echo, runner, web};
    Workspace workspace;
    // The front-ends are held by pointer because they may be made only after the workspace has
    // started and has its project, which happens in the constructor's body.
    std::unique_ptr<TFBootSer> ser;
    std::unique_ptr<TFBootTCP> tcp;

    explicit Fixture(Folders folders = Folders::Together) : workspace(workspaceIn(dir, folders)) {
        workspace.startUp();
        workspace.createProject("Plant1");
        for (const char* name : {"Ser_48213_Update", "TCP_48213_Update"}) {
            // One recording program is copied under both updater names into the program folder,
            // which is not the data folder when the fixture is set Apart.
            const QString target = toQString(workspace.executableFolder()) + '/' + QString::fromLatin1(name);
            QFile::copy(QStringLiteral(KELVARO_RECORD_ARGS), target);
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("KELVARO_RECORD_ARGS_FILE", argsFile.toLocal8Bit());
        ser = std::make_unique<TFBootSer>(services, app, workspace);
        tcp = std::make_unique<TFBootTCP>(services, app, workspace);
    }
    // What the stand-in was started with: its path, then its arguments.
    QStringList recorded() const {
        // No file gives an empty list, which tests read as "no updater was started".
        QFile file(argsFile);
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        // The newline at the end leaves one empty piece after the split: "a\nb\n" becomes a, b and
        // an empty text, and the last one is dropped.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    QString native(const QString& relative) const { return QDir::toNativeSeparators(dir.filePath(relative)); }
};

// Waits until the dialog's background work (a ping, an updater run) has
// ended and its result is shown.
void settle(QWidget* dialog) {
    // Keeps the event loop running while it waits. The end of the work reaches the window through
    // that loop, so a plain sleep here would never see it.
    QTRY_VERIFY_WITH_TIMEOUT(!isWaiting(dialog), 20000);
}

// Takes exactly four values, in the same order as the option tokens on the updater's command line:
// firmware, its read-back, project, its read-back.
void setOptions(QWidget* dialog, const QList<bool>& checked) {
    const char* names[] = {"CB_Firm", "CB_RFirm", "CB_Proj", "CB_RProj"};
    for (int i = 0; i < 4; ++i) child<QCheckBox>(dialog, names[i])->setChecked(checked[i]);
}

// The dialog's size once its layout has taken in every change.
QSize settledSize(QWidget* dialog) {
    // A layout normally takes in changes on a later event. Activating it here does so at once, so
    // the size returned is not the one from before the last change.
    dialog->layout()->activate();
    return dialog->size();
}

QColor pingColour(QWidget* dialog) {
    return child<QLabel>(dialog, "LPing")->palette().color(QPalette::WindowText);
}

// Whether this process may send an ICMP echo at all.
bool icmpPermitted() {
    // Sends a real echo to loopback. Silence still counts as permitted, because the request could
    // be sent; only Failed means that this process can't do it. The call may take up to two
    // seconds.
    return kelvaro::configurator::net::sendEcho("127.0.0.1", "probe", std::chrono::milliseconds(2000)).status !=
           kelvaro::configurator::net::EchoStatus::Failed;
}

// Runs work on a thread of its own inside a new network namespace: only a
// loopback interface, still down, and the kernel's defaults. False when this
// process may not create one.
bool inNewNetworkNamespace(const std::function<void()>& work) {
    // unshare() moves only the calling thread into the new namespace, so the rest of the test
    // program keeps its network. The thread is joined before returning, so the locals it captures
    // by reference outlive it, and work has finished when the caller looks at its results.
    bool created = false;
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) return;
        created = true;
        work();
    }).join();
    return created;
}

// Writes a setting of the calling thread's network namespace.
bool setNetSetting(const char* name, const char* value) {
    std::ofstream out(std::string("/proc/sys/net/ipv4/") + name);
    out << value;
    // The value sits in the stream's buffer until it is flushed. Only then does the kernel accept
    // or refuse it, and only then does the stream's state tell which.
    out.flush();
    return static_cast<bool>(out);
}

bool bringLoopbackUp() {
    // The socket carries no data; it is just the handle that the interface requests below need.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ifreq request{};
    // The request starts zeroed and at most IFNAMSIZ - 1 characters are copied, so the name stays
    // terminated.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The present flags are read first and IFF_UP is added to them, so that the other flags are
    // kept. If reading fails, nothing is written and the result is false.
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

// Gives the status as text, so that a failed comparison prints names. Failed leaves the switch and
// shares the last return, which gives the function a result for any value.
QString statusName(kelvaro::configurator::net::EchoStatus status) {
    using kelvaro::configurator::net::EchoStatus;
    switch (status) {
        case EchoStatus::Reply:
            return QStringLiteral("Reply");
        case EchoStatus::NoReply:
            return QStringLiteral("NoReply");
        case EchoStatus::Failed:
            break;
    }
    return QStringLiteral("Failed");
}

}  // namespace

// Each test builds its own Fixture and so starts with a new folder, project and pair of dialogs. A
// slot ending in _data supplies the rows for the slot of the same name, which runs once per row.
class UpdateTest : public QObject {
    Q_OBJECT
private slots:
    void serialShowsStepsAndPortList();
    void serialRefusesWithoutATestedPort();
    void serialRunsTheUpdaterOnTheSelectedPort_data();
    void serialRunsTheUpdaterOnTheSelectedPort();
    void serialShowsAgainUntestedWithOptionsKept();
    void serialReportsAMissingUpdater();
    void serialPortListIsNaturalAndTakesTypedPorts();
    void serialConnectSaysWhatHappened_data();
    void serialConnectSaysWhatHappened();
    void serialRemembersThePortThatOpened();
    void serialShowsWhatItUsesAndHowTheUpdateEnded_data();
    void serialShowsWhatItUsesAndHowTheUpdateEnded();

    void dottedAddressRule_data();
    void dottedAddressRule();
    void ethernetPrefillsTheLastAddress();
    void ethernetDotKeyMovesOn();
    void ethernetPingShowsItsResult_data();
    void ethernetPingShowsItsResult();
    void ethernetNextStoresTheAddressAndExecuteRunsTheUpdater();
    void realPingFindsLoopback();
    void realPingRefusesAnAddressWithBlanks();
    void echoSocketsInANetworkNamespace();
    void updatersStartFromBesideTheProgramWhereverTheDataAre();
    void ethernetShowsHowTheUpdaterEnded_data();
    void ethernetShowsHowTheUpdaterEnded();
    void ethernetStopAsksThenEndsTheUpdater();
    void waitingWindowTakesNoInputButKeepsRunning();
    void exceptionOnTheWorkerIsShownByTheWindow();
    void executeSendsOnlyAWholePair();
};

void UpdateTest::serialShowsStepsAndPortList() {
    Fixture f;
    // Set before show(), because showing the dialog is what reads the list for the first time.
    f.ports.ports = {{"COM3", "\\\\.\\COM3"}, {"ttyUSB0", "/dev/ttyUSB0"}};
    f.ser->show();
    QCOMPARE(f.ser->windowTitle(), QStringLiteral("Update Firmware from Serial (RS232)"));
    const QStringList steps{"Follow these steps to update the RA48213 from RS232:",
                            "1 - Turn OFF the Device",
                            "2 - Insert the Boot Jumper (see the manual)",
                            "3 - Select the  COM port and press the connect button",
                            "4 - Turn ON the Device",
                            "5 - Check the BOOT led. It must blink quickly"};
    for (int i = 0; i < steps.size(); ++i) {
        // The labels are numbered from 1 and the list from 0, so the first step is expected in
        // Label1 and the sixth in Label6.
        auto* label = child<QLabel>(f.ser.get(), QStringLiteral("Label%1").arg(i + 1).toLatin1().constData());
        QCOMPARE(label->text(), steps[i]);
        QVERIFY(label->isVisible());
    }
    auto* com = child<QComboBox>(f.ser.get(), "CB_Com");
    QCOMPARE(com->count(), 2);
    QCOMPARE(com->itemText(0), QStringLiteral("COM3"));
    QCOMPARE(com->currentIndex(), 0);
    QVERIFY(com->isEditable());  // a port that is not listed can be typed
    QCOMPARE(child<QToolButton>(f.ser.get(), "LbButton5")->toolTip(), QStringLiteral("Update COM Port List"));

    // A port added later appears only after the refresh button is pressed.
    f.ports.ports.append(SerialPortEntry{"ttyUSB1", "/dev/ttyUSB1"});
    click(f.ser.get(), "LbButton5");
    QCOMPARE(com->count(), 3);
    QVERIFY(!f.ser->optionsShown());
}

void UpdateTest::serialRefusesWithoutATestedPort() {
    Fixture f;
    f.ser->show();  // no port on the machine
    click(f.ser.get(), "LbButton1");
    click(f.ser.get(), "LbButton2");
    // The port is listed but not entered as openable, so the fake refuses to open it.
    f.ports.ports = {{"COM1", "\\\\.\\COM1"}};  // present but held by another program
    click(f.ser.get(), "LbButton5");
    click(f.ser.get(), "LbButton1");
    click(f.ser.get(), "LbButton2");
    // Both rounds give the same two messages: Connect reports that the port can't be opened, and
    // Next refuses because no port test has succeeded. A port that is merely listed is not enough.
    QCOMPARE(f.messages.texts(), (QStringList{"Error!! Com Port cannot be open.", "Select one port.",
                                              "Error!! Com Port cannot be open.", "Select one port."}));
    for (const auto& shown : f.messages.shown) QCOMPARE(shown.first, RecordingMessages::Error);
    QVERIFY(!f.ser->optionsShown());
    QVERIFY(!f.ser->portTested());
}

void UpdateTest::serialRunsTheUpdaterOnTheSelectedPort_data() {
    QTest::addColumn<QList<bool>>("options");
    QTest::addColumn<QStringList>("tokens");  // empty: Execute is disabled
    // Each option has a fixed place among the tokens, and an option that is off is passed as NO,
    // so the updater gets four tokens in every run.
    QTest::newRow("all") << QList<bool>{true, true, true, true} << QStringList{"FW", "FR", "PW", "PR"};
    QTest::newRow("firmware only") << QList<bool>{true, false, false, false} << QStringList{"FW", "NO", "NO", "NO"};
    QTest::newRow("project and its read-back")
        << QList<bool>{false, false, true, true} << QStringList{"NO", "NO", "PW", "PR"};
    // Reading back without writing anything counts as nothing to do, just like no option at all.
    QTest::newRow("read-back only") << QList<bool>{false, true, false, true} << QStringList{};
    QTest::newRow("none") << QList<bool>{false, false, false, false} << QStringList{};
}

void UpdateTest::serialRunsTheUpdaterOnTheSelectedPort() {
    QFETCH(QList<bool>, options);
    QFETCH(QStringList, tokens);
    Fixture f;
    f.ports.ports = {{"ttyS1", "/dev/ttyS1"}, {"ttyUSB0", "/dev/ttyUSB0"}};
    // Only ttyS1 can be opened, so the test below succeeds on it and could not have succeeded on
    // ttyUSB0.
    f.ports.openable = {"/dev/ttyS1"};
    f.ser->show();
    click(f.ser.get(), "LbButton1");  // tests ttyS1
    QVERIFY(f.ser->portTested());
    QCOMPARE(f.ports.open, QStringLiteral("/dev/ttyS1"));
    // The selection changes after the test. Next still goes on, and the updater gets ttyUSB0: the
    // port selected now, not the one that was tested.
    child<QComboBox>(f.ser.get(), "CB_Com")->setCurrentIndex(1);  // untested ttyUSB0
    const QSize stepsSize = settledSize(f.ser.get());
    click(f.ser.get(), "LbButton2");
    QVERIFY(f.ser->optionsShown());
    QCOMPARE(settledSize(f.ser.get()), stepsSize);  // the options page covers the same window
    QVERIFY(!f.ports.testPortOpen());  // closed before the updater starts
    QVERIFY(child<QLabel>(f.ser.get(), "Label1")->isHidden());

    setOptions(f.ser.get(), options);
    auto* execute = child<QPushButton>(f.ser.get(), "LbButton4");
    QCOMPARE(execute->isEnabled(), !tokens.isEmpty());  // nothing to write: nothing to execute
    // In the rows where Execute is disabled the click has no effect, settle() returns at once, and
    // the recorded list has to stay empty.
    click(f.ser.get(), "LbButton4");
    settle(f.ser.get());
    QStringList expected;
    if (!tokens.isEmpty()) {
        // The expected order is the program's own path, the port, four option tokens, the firmware
        // file and the project's bin folder. The folder ends in a separator here, while the
        // Ethernet updater gets it without one.
        expected << f.native("Ser_48213_Update") << "/dev/ttyUSB0" << tokens;
        expected << f.native("MASTER/sim48213.sim") << f.native("PROJECTS/Plant1/bin/");
    }
    QCOMPARE(f.recorded(), expected);
    QVERIFY(f.messages.shown.isEmpty());
    QVERIFY(f.ser->optionsShown());  // stays, Execute may be pressed again
    QVERIFY(f.ser->isEnabled());
}

void UpdateTest::serialShowsAgainUntestedWithOptionsKept() {
    Fixture f;
    f.ports.ports = {{"COM1", "COM1-location"}};
    // Ports are opened by their location, not by the name in the list, so the location is what has
    // to be entered here.
    f.ports.openable = {"COM1-location"};
    f.ser->show();
    click(f.ser.get(), "LbButton1");
    click(f.ser.get(), "LbButton2");
    // These settings differ from the starting state, so finding them again after the dialog was
    // closed shows that they were kept and not reset.
    setOptions(f.ser.get(), {false, true, false, true});
    f.ser->close();
    QVERIFY(!f.ports.testPortOpen());

    f.ser->show();
    // Showing the dialog again resets the page and the port test but leaves the options as the
    // user set them.
    QVERIFY(!f.ser->optionsShown());
    QVERIFY(!f.ser->portTested());
    QVERIFY(child<QLabel>(f.ser.get(), "Label1")->isVisible());
    QVERIFY(!child<QCheckBox>(f.ser.get(), "CB_Firm")->isChecked());
    QVERIFY(child<QCheckBox>(f.ser.get(), "CB_RFirm")->isChecked());
    // The same options on the Ethernet front-end start checked: each keeps its own.
    QVERIFY(child<QCheckBox>(f.tcp.get(), "CB_Firm")->isChecked());

    // Cancel after a successful Connect ends the dialog and frees the port.
    click(f.ser.get(), "LbButton1");
    QVERIFY(f.ports.testPortOpen());
    click(f.ser.get(), "LbButton3");
    QVERIFY(!f.ser->isVisible());
    QCOMPARE(f.ser->result(), int(QDialog::Rejected));
    QVERIFY(!f.ports.testPortOpen());
}

void UpdateTest::serialReportsAMissingUpdater() {
    Fixture f;
    // Removed after the dialogs were made, so the missing program is noticed when Execute tries to
    // start it.
    QFile::remove(f.dir.filePath("Ser_48213_Update"));
    f.ports.ports = {{"COM1", "COM1-location"}};
    f.ports.openable = {"COM1-location"};
    f.ser->show();
    click(f.ser.get(), "LbButton1");
    click(f.ser.get(), "LbButton2");
    click(f.ser.get(), "LbButton4");
    settle(f.ser.get());
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown[0].first, RecordingMessages::Error);
    QVERIFY2(f.messages.shown[0].second.contains("Ser_48213_Update"), qPrintable(f.messages.shown[0].second));
    // The page stays open after the failure, so the user can try again from there.
    QVERIFY(f.ser->optionsShown());
}

void UpdateTest::serialPortListIsNaturalAndTakesTypedPorts() {
    Fixture f;
    // Given out of order on purpose. Numbers are compared as numbers, so COM2 comes before COM10,
    // while plain text order would put COM10 first. A description, where there is one, follows the
    // name in brackets.
    f.ports.ports = {{"ttyUSB10", "/dev/ttyUSB10"},
                     {"COM10", "\\\\.\\COM10"},
                     {"ttyUSB1", "/dev/ttyUSB1", "FT232R USB UART"},
                     {"COM2", "\\\\.\\COM2"}};
    f.ser->show();
    auto* com = child<QComboBox>(f.ser.get(), "CB_Com");
    QStringList shown;
    for (int i = 0; i < com->count(); ++i) shown << com->itemText(i);
    QCOMPARE(shown, (QStringList{"COM2", "COM10", "ttyUSB1 (FT232R USB UART)", "ttyUSB10"}));
    QCOMPARE(f.ser->portLocation(), QStringLiteral("\\\\.\\COM2"));  // the first listed

    // What stands in the field is turned into a location in several ways: a shown entry or a
    // listed name is looked up, blanks around a path are cut off, and an unlisted bare name gets
    // /dev/ in front.
    const QList<QPair<QString, QString>> typed = {
        {"ttyUSB1 (FT232R USB UART)", "/dev/ttyUSB1"},  // a listed entry as shown
        {"ttyUSB1", "/dev/ttyUSB1"},                    // a listed port by its name
        {" /dev/pts/4 ", "/dev/pts/4"},                 // a device path, e.g. kelvaro-devsim's
        {"ttyACM0", "/dev/ttyACM0"},                    // a name that is not listed
    };
    for (const auto& [text, location] : typed) {
        com->setEditText(text);
        QCOMPARE(f.ser->portLocation(), location);
    }
    // Refreshing the list keeps the port in the field.
    f.ports.ports.append(SerialPortEntry{"ttyS0", "/dev/ttyS0"});
    // The field still holds ttyACM0 from the last round of the loop. Refreshing fills in the list,
    // now with five entries, without replacing that text by the first port.
    click(f.ser.get(), "LbButton5");
    QCOMPARE(com->count(), 5);
    QCOMPARE(f.ser->portLocation(), QStringLiteral("/dev/ttyACM0"));
}

void UpdateTest::serialConnectSaysWhatHappened_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");  // what the port service answers; empty: the port opens
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QColor>("colour");
    // Taken from the shared message constant, so the row follows the text if its wording changes.
    const QString permission = QString::fromUtf8(kelvaro::core::messages::kPortPermissionDenied);
    QTest::newRow("opens") << "/dev/pts/9" << "" << "Port open" << kGreen;
    QTest::newRow("missing") << "/dev/ttyUSB7" << "No such file or directory" << "No such file or directory" << kRed;
    QTest::newRow("permission") << "/dev/ttyUSB0" << permission << permission << kRed;
    // The port service gives no reason here; the text comes from the dialog, which finds nothing
    // in the field.
    QTest::newRow("nothing typed") << "" << "" << "No port selected" << kRed;
}

void UpdateTest::serialConnectSaysWhatHappened() {
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    QFETCH(QString, shown);
    QFETCH(QColor, colour);
    Fixture f;
    // The typed port opens only in the row without a reason. Everywhere else the fake has nothing
    // it can open and answers with the reason from the row.
    if (reason.isEmpty() && !typed.isEmpty()) f.ports.openable = {typed};
    f.ports.reason = reason;
    f.ser->show();
    child<QComboBox>(f.ser.get(), "CB_Com")->setEditText(typed);
    click(f.ser.get(), "LbButton1");
    auto* state = child<QLabel>(f.ser.get(), "LConnect");
    QCOMPARE(state->text(), shown);
    QCOMPARE(state->palette().color(QPalette::WindowText), colour);
    // There is no column for success; a green label is the sign that the port was expected to
    // open.
    const bool opened = colour == kGreen;
    QCOMPARE(f.ser->portTested(), opened);
    // The message box says the same for every failure, and the particular reason stands in the
    // label beside the button.
    QCOMPARE(f.messages.texts(), opened ? QStringList{} : QStringList{"Error!! Com Port cannot be open."});
    // Shown again: the feedback of the last opening is gone.
    f.ser->close();
    f.ser->show();
    QCOMPARE(state->text(), QString());
}

void UpdateTest::serialRemembersThePortThatOpened() {
    Fixture f;
    f.ports.ports = {{"ttyS0", "/dev/ttyS0"}, {"ttyUSB0", "/dev/ttyUSB0"}};
    f.ports.openable = {"/dev/pts/5", "/dev/ttyUSB0"};
    f.ser->show();
    auto* com = child<QComboBox>(f.ser.get(), "CB_Com");
    com->setEditText("/dev/ttyUSB3");  // does not open: not remembered
    click(f.ser.get(), "LbButton1");
    QCOMPARE(f.workspace.lastSerialPort(), std::string());
    com->setEditText("/dev/pts/5");
    click(f.ser.get(), "LbButton1");
    // A port is remembered when it opens. The failed attempt on ttyUSB3 has left no trace.
    QCOMPARE(f.workspace.lastSerialPort(), std::string("/dev/pts/5"));
    // Written to disk, so that a second Workspace on the same folder can read it as the next start
    // of the program would.
    QVERIFY(f.workspace.saveSettings());

    // The next start offers it again: typed, since it is not listed ...
    {
        Workspace next{toPath(f.dir.path())};
        next.startUp();
        TFBootSer again(f.services, f.app, next);
        again.show();
        QCOMPARE(child<QComboBox>(&again, "CB_Com")->currentText(), QStringLiteral("/dev/pts/5"));
        QCOMPARE(again.portLocation(), QStringLiteral("/dev/pts/5"));
        // ... and a listed port that opened is selected in the list.
        child<QComboBox>(&again, "CB_Com")->setCurrentIndex(1);
        click(&again, "LbButton1");
        QVERIFY(next.saveSettings());
    }
    Workspace third{toPath(f.dir.path())};
    third.startUp();
    TFBootSer last(f.services, f.app, third);
    last.show();
    // The remembered port is in the list this time, so its entry is selected instead of its path
    // being put in as free text.
    QCOMPARE(child<QComboBox>(&last, "CB_Com")->currentIndex(), 1);
    QCOMPARE(last.portLocation(), QStringLiteral("/dev/ttyUSB0"));
}

// How the updater ended, and a failure names the report it left (the
// newest in the bin folder, never one of an earlier run) and what to do next.
void UpdateTest::serialShowsWhatItUsesAndHowTheUpdateEnded_data() {
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("leavesReport");
    QTest::addColumn<QString>("result");  // %1: the report, or the bin folder without one
    QTest::addColumn<QColor>("colour");
    // A successful run also leaves a report, but its text names none.
    QTest::newRow("completed") << 0 << true << "Update completed" << kGreen;
    QTest::newRow("failed") << 1 << true
                            << "Update failed — see the report %1. Leave the boot jumper in, put right what the "
                               "report names (port, cable, power, files) and run the update again." << kRed;
    // 130 is told apart from the other codes that are not 0: the text says stopped, not failed.
    QTest::newRow("stopped") << 130 << true
                             << "Update stopped — see the report %1. Leave the boot jumper in and run the update "
                                "again before using the device." << kRed;
    // Without a report of this run the text names the bin folder, where one was expected.
    QTest::newRow("no report") << 2 << false
                               << "Update failed and left no report in %1. Leave the boot jumper in and run the "
                                  "update again." << kRed;
}

void UpdateTest::serialShowsWhatItUsesAndHowTheUpdateEnded() {
    QFETCH(int, exitCode);
    QFETCH(bool, leavesReport);
    QFETCH(QString, result);
    QFETCH(QColor, colour);
    Fixture f;
    // A runner that returns a chosen exit code replaces the real one. The other services are still
    // the fixture's, so its ports and messages can be used as usual.
    RecordingRunner runner;
    runner.exitCode = exitCode;
    const QString bin = f.dir.filePath("PROJECTS/Plant1/bin");
    const QString report = bin + "/update-20261218-084501.log";
    // Two decoys lie in the folder before the run: an older report and a newer file that is no
    // report. In the row without a report, the older one must not be offered as the result of this
    // run.
    writeText(bin + "/update-20261218-084500.log", "an earlier run's report\n");
    writeText(bin + "/update-20261218-084501.txt", "not a report\n");
    // The report appears while the updater is running, as a real one would, and not before Execute
    // is pressed.
    if (leavesReport) runner.whileRunning = [report] { writeText(report, "this run's report\n"); };
    AppServices app{f.ports, f.echo, runner, f.web};
    TFBootSer dialog(f.services, app, f.workspace);
    // The image is 242 bytes long, which the summary must show. The firmware file is left out, and
    // the summary has to say so while still letting the user go on.
    writeText(f.dir.filePath("PROJECTS/Plant1/bin/bank.bin"), QByteArray(242, 'x'));
    f.ports.openable = {"/dev/pts/5"};
    dialog.show();
    child<QComboBox>(&dialog, "CB_Com")->setEditText("/dev/pts/5");
    click(&dialog, "LbButton1");
    click(&dialog, "LbButton2");
    const QStringList summary = child<QLabel>(&dialog, "LSummary")->text().split('\n');
    QCOMPARE(summary, (QStringList{"Port: /dev/pts/5", "Firmware file: MASTER/sim48213.sim (not found)",
                                   "Project image: PROJECTS/Plant1/bin/bank.bin (242 bytes)"}));

    auto* resultLabel = child<QLabel>(&dialog, "LResult");
    QCOMPARE(resultLabel->text(), QString());
    click(&dialog, "LbButton4");
    // The click returns at once and the window is disabled while the updater runs; the result is
    // there only after settle().
    QVERIFY(!dialog.isEnabled());  // waits for the updater, repainting
    settle(&dialog);
    QCOMPARE(runner.runs, 1);
    // The marker in the expected text becomes the report's path or, in the row without a report,
    // the bin folder. The text for a completed update has no marker and stays as it is.
    QCOMPARE(resultLabel->text(), result.arg(QDir::toNativeSeparators(leavesReport ? report : bin)));
    QCOMPARE(resultLabel->palette().color(QPalette::WindowText), colour);
    QVERIFY(f.messages.shown.isEmpty());
    QVERIFY(dialog.optionsShown());

    // Back to the steps, then Next again: the result of the last run is cleared.
    click(&dialog, "btn_Back");
    QVERIFY(!dialog.optionsShown());
    QVERIFY(child<QLabel>(&dialog, "Label1")->isVisible());
    click(&dialog, "LbButton2");
    QVERIFY(dialog.optionsShown());
    QCOMPARE(resultLabel->text(), QString());
}

void UpdateTest::dottedAddressRule_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts");  // empty: not valid
    QTest::newRow("plain") << "192.168.1.20" << QStringList{"192", "168", "1", "20"};
    // Blanks around a part are cut off, but the part stays text: "010" keeps its leading zero.
    QTest::newRow("blanks and leading zero") << " 10 . 0 .0. 010 " << QStringList{"10", "0", "0", "010"};
    QTest::newRow("three parts") << "192.168.1" << QStringList{};
    QTest::newRow("out of range") << "192.168.1.300" << QStringList{};
    QTest::newRow("five parts") << "1.2.3.4.5" << QStringList{};
    QTest::newRow("not a number") << "1.2.x.4" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
}

void UpdateTest::dottedAddressRule() {
    QFETCH(QString, text);
    QFETCH(QStringList, parts);
    const auto split = splitDottedAddress(text);
    QCOMPARE(split.has_value(), !parts.isEmpty());
    if (split) QCOMPARE((QStringList{(*split)[0], (*split)[1], (*split)[2], (*split)[3]}), parts);
    unsigned int address = 0;
    // The parser used for the real ping is stricter than the split: it accepts the same addresses
    // except those with blanks. " 10 . 0 .0. 010 " therefore splits into four parts here but does
    // not parse.
    QCOMPARE(net::parseDottedIpv4(text.toStdString(), &address), !parts.isEmpty() && !text.contains(' '));
}

void UpdateTest::ethernetPrefillsTheLastAddress() {
    Fixture f;
    QCOMPARE(f.tcp->windowTitle(), QStringLiteral("Update Firmware from Etherner (UDP)"));
    f.tcp->show();
    // With no address stored yet, the four fields start at 0.
    QCOMPARE(f.tcp->addressText(), QStringLiteral("0.0.0.0"));
    f.tcp->close();
    // The stored address is read when the dialog is shown, so it is changed while the dialog is
    // closed.
    f.workspace.setLastDeviceAddress("127.0.0.5");
    f.tcp->show();
    QCOMPARE(f.tcp->addressText(), QStringLiteral("127.0.0.5"));
    f.tcp->close();
    // Only three parts, so the address is not valid. The fields keep what they showed before; they
    // are neither cleared nor partly filled.
    f.workspace.setLastDeviceAddress("127.0.1");
    f.tcp->show();
    QCOMPARE(f.tcp->addressText(), QStringLiteral("127.0.0.5"));
    QCOMPARE(child<QLabel>(f.tcp.get(), "LPing")->text(), QString());
    QVERIFY(!f.tcp->deviceFound());
}

void UpdateTest::ethernetDotKeyMovesOn() {
    Fixture f;
    f.tcp->show();
    f.tcp->activateWindow();
    // The typed keys go to the focused field, and a field has the focus only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(f.tcp.get()));
    for (const char* name : {"E_IP1", "E_IP2", "E_IP3", "E_IP4"}) child<QLineEdit>(f.tcp.get(), name)->clear();
    child<QLineEdit>(f.tcp.get(), "E_IP1")->setFocus();
    // Four dots for four fields: the first three move the focus on, and the fourth is typed into
    // E_IP4, whose text becomes "1.".
    typeIntoFocus("127.0.0.1.");
    QCOMPARE(f.tcp->addressText(), QStringLiteral("127.0.0.1."));  // the fourth field takes its dot
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(f.tcp.get(), "E_IP4"));
}

void UpdateTest::ethernetPingShowsItsResult_data() {
    // The outcome travels through the data table as a plain int and is turned back into the enum
    // in the test.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("found");
    QTest::newRow("reply") << int(IcmpEchoService::Outcome::Reply) << "Device Found!" << kGreen << true;
    QTest::newRow("time-out") << int(IcmpEchoService::Outcome::NoReply) << "Device Not Found!" << kRed << false;
    QTest::newRow("failure") << int(IcmpEchoService::Outcome::Failed) << "Error!!! Check the Ip Address" << kRed
                             << false;
}

void UpdateTest::ethernetPingShowsItsResult() {
    QFETCH(int, outcome);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QFETCH(bool, found);
    Fixture f;
    f.workspace.setLastDeviceAddress("127.0.0.1");
    f.tcp->show();
    // Decides what the fake echo answers; it has to be set before the click that starts the ping.
    f.echo.outcome = IcmpEchoService::Outcome(outcome);
    click(f.tcp.get(), "LbButton1");
    settle(f.tcp.get());
    QCOMPARE(f.echo.calls, 1);
    QCOMPARE(f.echo.address, QStringLiteral("127.0.0.1"));
    // The request carries the address's own text as its data, and the dialog allows five seconds
    // for the answer.
    QCOMPARE(f.echo.payload, QByteArray("127.0.0.1"));
    QCOMPARE(f.echo.timeoutMs, 5000);
    QCOMPARE(child<QLabel>(f.tcp.get(), "LPing")->text(), text);
    QCOMPARE(pingColour(f.tcp.get()), colour);
    QCOMPARE(f.tcp->deviceFound(), found);
    QVERIFY(f.tcp->isEnabled());

    click(f.tcp.get(), "LbButton2");
    // Next leads to the options only after a reply. A time-out and a failure both end in the same
    // message and stay on the address page.
    QCOMPARE(f.tcp->optionsShown(), found);
    QCOMPARE(f.messages.texts(), found ? QStringList{} : QStringList{"Device not found in network"});
}

void UpdateTest::ethernetNextStoresTheAddressAndExecuteRunsTheUpdater() {
    Fixture f;
    f.workspace.setLastDeviceAddress("127.0.0.1");
    f.tcp->show();
    click(f.tcp.get(), "LbButton1");
    settle(f.tcp.get());
    QVERIFY(f.tcp->deviceFound());
    // Changed after the ping: the new text is what is stored and passed on.
    child<QLineEdit>(f.tcp.get(), "E_IP4")->setText(" 2");
    const QSize addressSize = settledSize(f.tcp.get());
    click(f.tcp.get(), "LbButton2");
    QVERIFY(f.tcp->optionsShown());
    QCOMPARE(settledSize(f.tcp.get()), addressSize);  // the options page covers the same window
    QCOMPARE(f.workspace.lastDeviceAddress(), std::string("127.0.0. 2"));
    for (const char* hidden : {"Label1", "Label5", "LPing"}) QVERIFY(child<QLabel>(f.tcp.get(), hidden)->isHidden());

    setOptions(f.tcp.get(), {true, false, true, false});
    click(f.tcp.get(), "LbButton4");
    settle(f.tcp.get());
    // The address takes the place of the port and is followed by a fixed argument, 2007. Then come
    // the four tokens, the Ethernet updater's own firmware file and the bin folder without a
    // separator at its end.
    QCOMPARE(f.recorded(), (QStringList{f.native("TCP_48213_Update"), "127.0.0. 2", "2007", "FW", "NO", "PW", "NO",
                                        f.native("MASTER/sim48213-B2.sim"), f.native("PROJECTS/Plant1/bin")}));
    QVERIFY(f.tcp->optionsShown());

    // Shown again: back on the address page, untested, the fields filled
    // from the stored address with its parts trimmed.
    f.tcp->close();
    f.tcp->show();
    QVERIFY(!f.tcp->optionsShown());
    QVERIFY(!f.tcp->deviceFound());
    for (const char* shown : {"Label1", "Label5", "LPing"}) QVERIFY(child<QLabel>(f.tcp.get(), shown)->isVisible());
    QCOMPARE(child<QLabel>(f.tcp.get(), "LPing")->text(), QString());
    // The stored "127.0.0. 2" is split and trimmed for the fields, so the blank is gone.
    QCOMPARE(f.tcp->addressText(), QStringLiteral("127.0.0.2"));
    QCOMPARE(settledSize(f.tcp.get()), addressSize);
    QVERIFY(!child<QCheckBox>(f.tcp.get(), "CB_RFirm")->isChecked());
}

void UpdateTest::realPingFindsLoopback() {
    // Without the right to send an echo the dialog would show its error text whatever the network
    // does, so the test is skipped instead of failing.
    if (!icmpPermitted())
        QSKIP(
            "this process may open neither a raw nor a datagram ICMP socket (needs root, cap_net_raw or "
            "net.ipv4.ping_group_range)");
    Fixture f;
    SystemIcmpEcho echo;
    // The system's echo takes the place of the fake; nothing else differs from the other ping
    // tests.
    AppServices app{f.ports, echo, f.runner, f.web};
    TFBootTCP dialog(f.services, app, f.workspace);
    f.workspace.setLastDeviceAddress("127.0.0.1");
    dialog.show();
    click(&dialog, "LbButton1");
    settle(&dialog);
    QCOMPARE(child<QLabel>(&dialog, "LPing")->text(), QStringLiteral("Device Found!"));
    QVERIFY(dialog.deviceFound());
}

void UpdateTest::realPingRefusesAnAddressWithBlanks() {
    Fixture f;
    SystemIcmpEcho echo;
    AppServices app{f.ports, echo, f.runner, f.web};
    TFBootTCP dialog(f.services, app, f.workspace);
    f.workspace.setLastDeviceAddress("127.0.0.1");
    dialog.show();
    // The split for the fields would accept this blank, but the real echo gets the address as
    // typed and answers with a failure. No skip is needed, since the error text is expected with
    // or without the right to send an echo.
    child<QLineEdit>(&dialog, "E_IP4")->setText(" 1");
    click(&dialog, "LbButton1");
    settle(&dialog);
    QCOMPARE(child<QLabel>(&dialog, "LPing")->text(), QStringLiteral("Error!!! Check the Ip Address"));
    QCOMPARE(pingColour(&dialog), kRed);
    QVERIFY(!dialog.deviceFound());
}

void UpdateTest::echoSocketsInANetworkNamespace() {
    using namespace kelvaro::configurator::net;
    // Half a second is enough for loopback and keeps the two cases without an answer short.
    const auto echo = [](EchoSockets sockets) {
        return statusName(sendEcho("127.0.0.1", "127.0.0.1", std::chrono::milliseconds(500), sockets).status);
    };
    // The thread only collects its results. They are checked after it has ended, on the test's own
    // thread, because QVERIFY and QCOMPARE leave the function they stand in when they fail.
    QStringList seen;
    bool prepared = true;
    const bool created = inNewNetworkNamespace([&] {
        seen << echo(EchoSockets::DatagramOnly);  // no group may open a datagram ICMP socket yet
        prepared = setNetSetting("ping_group_range", "0 2147483647");
        seen << echo(EchoSockets::DatagramOnly);  // loopback down: nowhere to send
        prepared = prepared && bringLoopbackUp();
        // From here on both kinds are tried: the datagram socket alone, and the choice that may
        // use a raw socket.
        seen << echo(EchoSockets::DatagramOnly) << echo(EchoSockets::RawOrDatagram);
        // The host stops answering: a raw socket then sees only its own request.
        prepared = prepared && setNetSetting("icmp_echo_ignore_all", "1");
        seen << echo(EchoSockets::DatagramOnly) << echo(EchoSockets::RawOrDatagram);
    });
    // Comes before the checks: without the namespace the steps never ran and the list is empty.
    if (!created) QSKIP("this process may not create a network namespace (needs CAP_SYS_ADMIN)");
    QVERIFY(prepared);
    // Two results for each state: no permission and then no interface, the host answering, and the
    // host silent. Taking a raw socket's own request for an answer would turn the last entry into
    // Reply.
    QCOMPARE(seen, (QStringList{"Failed", "Failed", "Reply", "Reply", "NoReply", "NoReply"}));
}

// An installed program keeps its data elsewhere: the updaters are still
// the ones beside the program, the files they get are the data folder's.
void UpdateTest::updatersStartFromBesideTheProgramWhereverTheDataAre() {
    Fixture f(Folders::Apart);
    // No updater lies in the data folder, so a run that succeeds can only have used the copy
    // beside the program.
    QVERIFY(!QFile::exists(f.dir.filePath("data/Ser_48213_Update")));
    f.ports.openable = {"/dev/pts/5"};
    f.ser->show();
    child<QComboBox>(f.ser.get(), "CB_Com")->setEditText("/dev/pts/5");
    click(f.ser.get(), "LbButton1");
    click(f.ser.get(), "LbButton2");
    click(f.ser.get(), "LbButton4");
    settle(f.ser.get());
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('\n')));
    QCOMPARE(f.recorded(), (QStringList{f.native("bin/Ser_48213_Update"), "/dev/pts/5", "FW", "FR", "PW", "PR",
                                        f.native("data/MASTER/sim48213.sim"),
                                        f.native("data/PROJECTS/Plant1/bin/")}));

    f.workspace.setLastDeviceAddress("127.0.0.1");
    f.tcp->show();
    click(f.tcp.get(), "LbButton1");
    settle(f.tcp.get());
    click(f.tcp.get(), "LbButton2");
    click(f.tcp.get(), "LbButton4");
    settle(f.tcp.get());
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('\n')));
    // The second run has replaced the list of the first, so it starts with the Ethernet updater.
    QCOMPARE(f.recorded().first(), f.native("bin/TCP_48213_Update"));
    // Skips seven entries: the program's path, the address, the fixed argument and the four
    // tokens. The firmware file and the bin folder remain.
    QCOMPARE(f.recorded().mid(7), (QStringList{f.native("data/MASTER/sim48213-B2.sim"),
                                               f.native("data/PROJECTS/Plant1/bin")}));
}

// Shows the Ethernet front-end's options page, ready for Execute.
void toEthernetOptions(Fixture& f, TFBootTCP& dialog) {
    // Relies on the fixture's echo answering with a reply, as it does unless a test sets another
    // outcome. The dialog may have its own runner, but it must use the fixture's workspace, since
    // that is where the address is put.
    f.workspace.setLastDeviceAddress("127.0.0.1");
    dialog.show();
    click(&dialog, "LbButton1");
    settle(&dialog);
    click(&dialog, "LbButton2");
    QVERIFY(dialog.optionsShown());
}

void UpdateTest::ethernetShowsHowTheUpdaterEnded_data() {
    // 0 is among the codes on purpose: it must give the same kind of text as 1 and 255.
    QTest::addColumn<int>("exitCode");
    QTest::newRow("0") << 0;
    QTest::newRow("1") << 1;
    QTest::newRow("255") << 255;
}

// TCP_48213_Update is not ours: whatever its exit code, it is shown as it
// is, never read as success.
void UpdateTest::ethernetShowsHowTheUpdaterEnded() {
    QFETCH(int, exitCode);
    Fixture f;
    RecordingRunner runner;
    runner.exitCode = exitCode;
    AppServices app{f.ports, f.echo, runner, f.web};
    TFBootTCP dialog(f.services, app, f.workspace);
    toEthernetOptions(f, dialog);
    click(&dialog, "LbButton4");
    settle(&dialog);
    QCOMPARE(runner.runs, 1);
    auto* result = child<QLabel>(&dialog, "LResult");
    QCOMPARE(result->text(), QStringLiteral("The updater ended (exit code %1)").arg(exitCode));
    // The colour is the dialog's ordinary text colour, neither the green of a success nor the red
    // of a failure.
    QCOMPARE(result->palette().color(QPalette::WindowText), dialog.palette().color(QPalette::WindowText));
    QVERIFY(child<QPushButton>(&dialog, "btn_Stop")->isHidden());
    QVERIFY(f.messages.shown.isEmpty());
}

// While TCP_48213_Update runs, Stop is offered and the options take no
// input; Stop asks, and only a yes ends the program (the real one, through
// the system's runner), which the page then says.
void UpdateTest::ethernetStopAsksThenEndsTheUpdater() {
    Fixture f;
    const QString updater = f.dir.filePath("TCP_48213_Update");
    const QString started = f.dir.filePath("started");
    QFile::remove(updater);
    // The script sets its handler for TERM before it creates the "started" file, so once the file
    // exists a stop request finds the handler ready. A shell runs a handler only after the current
    // command has ended, which is why it sleeps in steps of 20 ms.
    writeText(updater, "#!/bin/sh\ntrap 'exit 5' TERM\n: > '" + started.toUtf8() +
                           "'\nwhile :; do sleep 0.02; done\n");
    QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TFBootTCP& dialog = *f.tcp;
    toEthernetOptions(f, dialog);
    auto* stop = child<QPushButton>(&dialog, "btn_Stop");
    QVERIFY(stop->isHidden());

    click(&dialog, "LbButton4");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 10000);
    QVERIFY(isWaiting(&dialog));
    QVERIFY(stop->isVisible() && stop->isEnabled());
    for (const char* name : {"CB_Firm", "CB_RFirm", "CB_Proj", "CB_RProj", "btn_Back", "LbButton4"})
        QVERIFY2(!child<QWidget>(&dialog, name)->isEnabled(), name);
    // Closing is refused during the run, so the window stays open to show how the updater ended.
    dialog.reject();  // the window is not closed while the updater runs
    QVERIFY(dialog.isVisible());

    f.messages.answer = false;
    click(&dialog, "btn_Stop");
    QCOMPARE(f.messages.texts(), QStringList{"Stop TCP_48213_Update now? The device may be left with a half-written update."});
    QCOMPARE(f.messages.shown[0].first, RecordingMessages::Question);
    // Leaves time for a stop sent in spite of the "No" to take effect, which the next check would
    // then notice.
    QTest::qWait(100);
    QVERIFY(isWaiting(&dialog));  // "No" leaves it running

    f.messages.answer = true;
    click(&dialog, "btn_Stop");
    settle(&dialog);
    // The script ends with code 5, but the page reports the stop and not an exit code, because the
    // user asked for it.
    QCOMPARE(child<QLabel>(&dialog, "LResult")->text(), QStringLiteral("The updater was stopped"));
    QVERIFY(stop->isHidden());
    for (const char* name : {"CB_Firm", "btn_Back", "LbButton4"})
        QVERIFY2(child<QWidget>(&dialog, name)->isEnabled(), name);
    // Two messages, one question for each press of Stop: ending the program on request is not
    // reported as an error.
    QCOMPARE(f.messages.shown.size(), 2);
}

void UpdateTest::waitingWindowTakesNoInputButKeepsRunning() {
    Fixture f;
    QDialog* window = f.tcp.get();
    window->show();
    // Written by the window's thread and read by the worker, hence atomic.
    std::atomic<bool> release{false};
    // Both flags start with the values that would fail the test, so a timer function that never
    // ran can't pass unnoticed.
    bool enabledMeanwhile = true;
    bool waitingMeanwhile = false;
    int doneCalls = 0;
    // Runs from the window's event loop while the work is still going on.
    QTimer::singleShot(0, [&] {
        enabledMeanwhile = window->isEnabled();
        waitingMeanwhile = isWaiting(window);
        window->reject();  // refused while waiting
        release = true;
    });
    runInBackground(
        window, f.messages,
        [&release] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        [&] { ++doneCalls; });
    QVERIFY(isWaiting(window));  // returned at once; the window waits in its own event loop
    settle(window);
    QVERIFY(!enabledMeanwhile);
    QVERIFY(waitingMeanwhile);
    // The reject() made during the wait was refused and not put off: the window is still open
    // after the work has ended.
    QVERIFY(window->isVisible());
    QVERIFY(window->isEnabled());
    QCOMPARE(doneCalls, 1);
    QVERIFY(f.messages.shown.isEmpty());
}

// An exception escaping the work used to end the whole program; it comes
// back to the window as an error message, and the window is usable again.
void UpdateTest::exceptionOnTheWorkerIsShownByTheWindow() {
    Fixture f;
    QDialog* window = f.ser.get();
    window->show();
    bool doneCalled = false;
    // The work should hand an int to the function after it. When it throws instead, that function
    // is not called and the exception's text is shown as an error.
    runInBackground<int>(
        window, f.messages, []() -> int { throw std::runtime_error("port driver failed"); },
        [&](int) { doneCalled = true; });
    settle(window);
    QCOMPARE(f.messages.texts(), QStringList{"port driver failed"});
    QCOMPARE(f.messages.shown[0].first, RecordingMessages::Error);
    QVERIFY(!doneCalled);
    QVERIFY(window->isEnabled());
    // The same call that is refused during a wait closes the window now, so the failed work has
    // not left it waiting.
    window->reject();
    QVERIFY(!window->isVisible());
}

// Execute starts an updater on the bin folder's images only when they are
// a whole pair: a build cut off between its renames is completed first, and
// a pair that a build is writing right now is not sent.
void UpdateTest::executeSendsOnlyAWholePair() {
    namespace util = kelvaro::core::util;
    Fixture f;
    const std::filesystem::path bin = toPath(f.dir.filePath("PROJECTS/Plant1/bin"));
    // Both sets name the same two files, so writing the second replaces the first file by file.
    // That makes a mixed pair possible if it is cut off.
    const util::FileContent earlier[] = {{bin / "bank.bin", "earlier bank"}, {bin / "bank1_K.bin", "earlier K"}};
    const util::FileContent fresh[] = {{bin / "bank.bin", "new bank"}, {bin / "bank1_K.bin", "new K"}};
    // Reads both files at once; one that can't be read counts as empty text and so can't match an
    // expected pair.
    const auto pair = [&] {
        return std::make_pair(util::readFile(bin / "bank.bin").value_or(""), util::readFile(bin / "bank1_K.bin").value_or(""));
    };
    // Builds the mixed state from scratch: first a whole earlier pair, then a new write cut off
    // after its first rename. This leaves bank.bin new and bank1_K.bin old, which is checked
    // before a test step relies on it.
    const auto cutOff = [&] {
        QVERIFY(util::writeFilesAtomic(earlier));
        QVERIFY(kelvaro::test::cutOffAfterFirstRename([&] { return util::writeFilesAtomic(fresh).has_value(); }));
        QCOMPARE(pair(), std::make_pair(std::string("new bank"), std::string("earlier K")));
    };
    f.ports.ports = {{"ttyS1", "/dev/ttyS1"}};
    f.ports.openable = {"/dev/ttyS1"};
    f.ser->show();
    click(f.ser.get(), "LbButton1");
    click(f.ser.get(), "LbButton2");

    cutOff();
    click(f.ser.get(), "LbButton4");
    settle(f.ser.get());
    // Execute has finished the interrupted write before starting the updater, so both files are
    // new.
    QCOMPARE(pair(), std::make_pair(std::string("new bank"), std::string("new K")));
    QCOMPARE(f.recorded().value(0), f.native("Ser_48213_Update"));
    QCOMPARE(f.messages.shown.size(), 1);
    // Finishing the write is told to the user as information, not as an error, and the update goes
    // on.
    QCOMPARE(f.messages.shown[0].first, RecordingMessages::Information);
    QVERIFY2(f.messages.shown[0].second.contains("its writing was completed"), qPrintable(f.messages.shown[0].second));

    // The journal of a write whose process still runs.
    cutOff();
    // The cut-off write has left this journal beside bank.bin. It names the process that was
    // writing, and that decides whether the write is finished or left alone.
    const QString journal = QDir::fromNativeSeparators(toQString(bin / "bank.bin.journal"));
    QFile file(journal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    // Puts in the parent's process number: a process that is surely running and is not this one.
    // The same mixed pair now looks like a write still in progress.
    text.replace(QRegularExpression(QStringLiteral("pid \\d+")), QStringLiteral("pid %1").arg(::getppid()));
    writeText(journal, text.toUtf8());
    // Removes the list of the first run, so that an empty list below means that no updater was
    // started this time.
    QFile::remove(f.argsFile);
    f.messages.shown.clear();
    click(f.ser.get(), "LbButton4");
    settle(f.ser.get());
    QCOMPARE(f.recorded(), QStringList());
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown[0].first, RecordingMessages::Error);
    QVERIFY2(f.messages.shown[0].second.contains("a build is writing bank.bin and bank1_K.bin right now"),
             qPrintable(f.messages.shown[0].second));
    // The files are left just as the other process has them: the refused Execute neither completes
    // the write nor takes it back.
    QCOMPARE(pair(), std::make_pair(std::string("new bank"), std::string("earlier K")));
}

QTEST_MAIN(UpdateTest)
#include "update_test.moc"
