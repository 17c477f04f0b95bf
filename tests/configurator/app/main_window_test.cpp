// The main window: workspace commands, titles, the editor guard, Update
// Device, closing, the about dialog and the web link.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTableWidget>
#include <QTreeView>
#include <QTreeWidget>

#include <stdexcept>

#include "configurator/app/tfabout.h"
#include "configurator/app/tfkelvaronefirmware.h"
#include "configurator/app/tfsaveproj.h"
#include "configurator/common/error_report.h"
#include "configurator/common/folder_browser.h"
#include "configurator/common/link_label.h"
#include "configurator/common/path_text.h"
#include "configurator/common/remembering_file_dialogs.h"
#include "core/settings/communication_settings.h"
#include "core/workspace/messages.h"
#include "core/workspace/workspace.h"
#include "fakes.h"

using namespace kelvaro::configurator;
using namespace kelvaro::configurator::testing;
using kelvaro::core::workspace::Workspace;

namespace {

// Base of the window titles compared below. A project name follows it with no separator added: a
// restored project gives the base plus "\Plant1", while a project just created gives the base plus
// "Plant2", so a backslash in a title belongs to the name itself.
const QString kTitle = QString::fromUtf8(kelvaro::core::workspace::messages::kTitleText);
// QUrl equality covers the query as well as the host and path, so a link that lost its query part
// would fail the comparison in webLinksOpenTheMakerPage.
const QUrl kMakerPage(QStringLiteral("http://www.example.com/HOME/default.asp?frompg=SW48213"));

// One program folder with a fresh main window on it.
struct Fixture {
    // Declaration order matters here: members are built from top to bottom and destroyed in
    // reverse. The folder comes first, so it outlasts everything that uses it, and the window
    // comes last, so it goes away before the services and the workspace it was built from.
    QTemporaryDir dir;
    RecordingMessages messages;
    FakeFiles files;
    Services services{messages, files};
    FakePorts ports;
    FakeEcho echo;
    RecordingRunner runner;
    RecordingWeb web;
    AppServices app{ports, echo, runner, web};
    // Built before the constructor body writes the settings file, so this object cannot have read
    // that file when it is constructed. The reading has to happen later, while the window is being
    // built.
    Workspace workspace{toPath(dir.path())};
    std::unique_ptr<TFKelvaroneFirmWare> window;

    // A null array, the default, means a first start with no settings file. An empty array that is
    // not null would still create an empty file, which is why the test is isNull() and not
    // isEmpty().
    explicit Fixture(const QByteArray& settingsFile = {}) {
        if (!settingsFile.isNull()) writeText(ini(), settingsFile);
        // Plant1 is there in each fixture, which is what the "existing" refusal case and the
        // settings naming Plant1 count on. mkpath makes the parent folders too, so PROJECTS exists
        // before the window does.
        QDir(dir.path()).mkpath(QStringLiteral("PROJECTS/Plant1/bin"));
        // Last step on purpose: the settings and project folders must be on disk by now, because
        // tests check the restored title straight after construction.
        window = std::make_unique<TFKelvaroneFirmWare>(services, app, workspace);
    }
    // Joins the paths without looking at the disk, so it also serves for files that a test expects
    // to be absent.
    QString path(const QString& relative) const { return dir.filePath(relative); }
    QString ini() const { return dir.filePath(QStringLiteral("Kelvaro_ConcentratorMBus.ini")); }
    // Searches by object name, not by caption, and gives null for an unknown name. clickIntoModal
    // passes the result on unchecked, so a renamed button has to be renamed in these tests too.
    QPushButton* button(const char* name) const { return window->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // Clicks a main-window button that opens a modal dialog; `act` runs on
    // that dialog. Returns the dialog's objectName ("" when none opened).
    QString clickIntoModal(const char* name, std::function<void(QWidget*)> act) {
        // The watcher must exist before the click. A modal dialog runs its own event loop inside
        // the click, so mouseClick does not return until `act` has closed the dialog; a watcher
        // made afterwards would come too late and the test would hang.
        ModalWatcher watcher(std::move(act));
        QTest::mouseClick(button(name), Qt::LeftButton);
        return watcher.opened();
    }
};

// The cast is unchecked, so the widget must be a QDialog. Also handy where no dialog is expected:
// if one opens after all, it is closed and its name makes the comparison fail, instead of the test
// waiting for a user.
void rejectDialog(QWidget* modal) {
    static_cast<QDialog*>(modal)->reject();
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is no test of
// its own: it supplies the rows for the slot with the same name without the suffix. Tests that
// need a main window build a Fixture of their own, so folders, settings and recorded messages do
// not carry over from one test to the next.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartCreatesFoldersAndShowsBareTitle();
    void dialogsCreatedOnceInOrderAndGatewayCommandsHidden();
    void rememberedProjectIsRestored();
    void newProjectCreatesFolderAndNamesIt();
    void newProjectRefusalsKeepTheDialogOpen_data();
    void newProjectRefusalsKeepTheDialogOpen();
    void newProjectCancelShowsBareTitle();
    void openProjectUsesTheRootedBrowser();
    void openOnVanishedProjectThenCancelGuardsTheEditors();
    void editorButtonsOpenTheirDialogsWithoutAProject();
    void closingInAnyWaySavesTheSettings();
    void settingsThatCannotBeWrittenAreReported();
    void updateDeviceOpensTheFrontEndOfTheDeviceSize_data();
    void updateDeviceOpensTheFrontEndOfTheDeviceSize();
    void updateDeviceBuildErrorOpensNoFrontEnd();
    void updateDeviceWriteFailureKeepsTheEarlierImages();
    void checkProjectListsEveryProblem();
    void checkProjectRowOpensTheEditorAtTheItem();
    void updateDeviceStopsOnErrorsAndGoesOnWithWarnings();
    void webLinksOpenTheMakerPage();
    void aboutDialogShowsItsTexts();
    void escapingErrorIsReported();
    void folderBrowserOffersOnlyTheRoot();
    void editorSizeAndLastFileFolderAreRemembered();
};

void MainWindowTest::firstStartCreatesFoldersAndShowsBareTitle() {
    Fixture f;
    QVERIFY(QFileInfo(f.path("MASTER")).isDir());
    QVERIFY(QFileInfo(f.path("PROJECTS")).isDir());
    QCOMPARE(f.window->windowTitle(), kTitle);
    // Closing is what writes the settings, so the file is read after it. The keys must be present
    // even though no project was chosen and no device address was set.
    f.window->close();
    const QByteArray ini = readAll(f.ini());
    QVERIFY(ini.contains("[lastproj]"));
    QVERIFY(ini.contains("projectname="));
    QVERIFY(ini.contains("IP_ADDRESS="));
}

void MainWindowTest::dialogsCreatedOnceInOrderAndGatewayCommandsHidden() {
    Fixture f;
    QStringList order, captions;
    // children() lists direct children in the order they were added, so the names come out in
    // creation order. This is done before anything is shown, since raising a child widget can
    // reorder the list.
    for (QObject* child : f.window->children())
        if (auto* dialog = qobject_cast<QDialog*>(child)) {
            order << dialog->objectName();
            captions << dialog->windowTitle();
        }
    // The reachable dialogs first, then the four gateway editors.
    QCOMPARE(order.size(), 10);
    // The first six dialogs are compared by name and caption. The other four are covered by the
    // count alone, 10 - 6 = 4, so adding a dialog means changing the count, and putting it among
    // the first six means changing both lists.
    QCOMPARE(order.mid(0, 6), (QStringList{"Fsaveproj", "FAbout", "Fpargen", "FBootSer", "FMeter_Bus", "FBootTCP"}));
    QCOMPARE(captions.mid(0, 6), (QStringList{"New project", "About...", "SET COMMUNICATION",
                                              "Update Firmware from Serial (RS232)", "M-Bus Network",
                                              "Update Firmware from Etherner (UDP)"}));

    // Needed for both checks below: isVisible() is false for a child of a window not yet shown,
    // and showing the window also shows the children that were not hidden explicitly, so
    // isHidden() then singles out those that were.
    f.window->show();
    const QStringList hidden{"Generate Firmware", "Define EMCY Word", "Set Traslate PDO", "Set Traslate EMCY",
                             "Define store PDO"};
    int found = 0;
    // The dialogs are children of the window, so their buttons lie one level deeper. Looking at
    // direct children leaves those out and keeps a dialog's button from being counted as a
    // main-window command.
    for (QPushButton* button : f.window->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        if (hidden.contains(button->text())) {
            ++found;
            QVERIFY(button->isHidden());
        }
    }
    // Guards the loop above, which would pass without checking anything if the captions no longer
    // matched a button.
    QCOMPARE(found, 5);
    const QList<QPair<const char*, QString>> shown{
        {"New", "New project"}, {"open", "Open project"},       {"btn_Prm_Gen", "Set Communication"},
        {"btn_Meter", "M-Bus"}, {"CreateBin", "Update Device"}, {"about", "About"},
        {"LbButton1", "X"}};
    for (const auto& [name, caption] : shown) {
        // Stops at a missing button and names it, before the next line would use a null pointer.
        QVERIFY2(f.button(name), name);
        QCOMPARE(f.button(name)->text(), caption);
        QVERIFY(f.button(name)->isVisible());
    }
}

void MainWindowTest::rememberedProjectIsRestored() {
    // The stored name has no leading backslash here. Restoring adds it: "Plant1" in the file
    // becomes "\Plant1" in the title and is written back in that form on closing, so both
    // spellings must be accepted when reading.
    Fixture f("[lastproj]\nprojectname=Plant1\n[Settings]\nIP_ADDRESS=127.0.0.1\n");
    QCOMPARE(f.window->windowTitle(), kTitle + "\\Plant1");
    f.window->close();
    QVERIFY(readAll(f.ini()).contains("projectname=\\Plant1"));
    QVERIFY(readAll(f.ini()).contains("IP_ADDRESS=127.0.0.1"));
}

void MainWindowTest::newProjectCreatesFolderAndNamesIt() {
    Fixture f;
    // Checks inside the lambda leave just the lambda when they fail. ModalWatcher then rejects the
    // dialog, so the click returns and the failure is reported.
    const QString opened = f.clickIntoModal("New", [](QWidget* modal) {
        auto* name = modal->findChild<QLineEdit*>("E_Name");
        QVERIFY(name->text().isEmpty());
        QVERIFY(name->hasFocus());
        QTest::keyClicks(name, "Plant2");
        QTest::mouseClick(modal->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    });
    QCOMPARE(opened, QStringLiteral("Fsaveproj"));
    QVERIFY(f.messages.shown.isEmpty());
    // No backslash before the name, unlike a restored or opened project: a new project keeps the
    // name as typed, both in the title and in the settings file.
    QCOMPARE(f.window->windowTitle(), kTitle + "Plant2");
    QCOMPARE(QDir(f.path("PROJECTS/Plant2")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"bin"});
    f.window->close();
    // The line end is part of the comparison, so a longer name starting with Plant2 would not
    // pass. Both endings are accepted because the file may be written with either.
    QVERIFY(readAll(f.ini()).contains("projectname=Plant2\n") || readAll(f.ini()).contains("projectname=Plant2\r\n"));
}

void MainWindowTest::newProjectRefusalsKeepTheDialogOpen_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QString() << "Name project not valid";
    // Plant1 is the folder that Fixture creates, so this name collides without further
    // preparation.
    QTest::newRow("existing") << "Plant1"
                              << "Name project not valid because directory already exists";
    // Joined to PROJECTS this name would resolve to a folder Escape beside it, which is the place
    // the test looks at to see that nothing was created.
    QTest::newRow("outside PROJECTS") << "../Escape"
                                      << "Name project not valid: contains '..'";
}

void MainWindowTest::newProjectRefusalsKeepTheDialogOpen() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    Fixture f;
    bool stayedOpen = false;
    f.clickIntoModal("New", [&](QWidget* modal) {
        // For the empty row this types nothing, which leaves the field as it opened.
        QTest::keyClicks(modal->findChild<QLineEdit*>("E_Name"), name);
        QTest::mouseClick(modal->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
        // Read right after OK and before Cancel, because Cancel closes the dialog in either case.
        // The refusal is recorded by the fake message service, so no message box gets in between.
        stayedOpen = modal->isVisible();
        // A refused name leaves the dialog running, so it has to be cancelled here for
        // clickIntoModal to return.
        QTest::mouseClick(modal->findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
    });
    QVERIFY(stayedOpen);
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown[0].first, RecordingMessages::Information);
    QCOMPARE(f.messages.shown[0].second, message);
    QVERIFY(!QFileInfo::exists(f.path("Escape")));
}

void MainWindowTest::newProjectCancelShowsBareTitle() {
    Fixture f("[lastproj]\nprojectname=\\Plant1\n");
    QCOMPARE(f.window->windowTitle(), kTitle + "\\Plant1");
    f.clickIntoModal("New", [](QWidget* modal) {
        QTest::keyClicks(modal->findChild<QLineEdit*>("E_Name"), "Typed");
        QTest::mouseClick(modal->findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
    });
    // Cancelling drops the project from the title although it stays the current one. Title and
    // current project can therefore differ, and code that needs the project must ask the
    // workspace, not read the title.
    QCOMPARE(f.window->windowTitle(), kTitle);
    QVERIFY(!QFileInfo::exists(f.path("PROJECTS/Typed")));
    // The project stays current: its settings dialog still opens on it.
    QCOMPARE(QDir::cleanPath(toQString(f.workspace.projectFolder())), f.path("PROJECTS/Plant1"));
    kelvaro::core::settings::CommunicationSettings stored;
    // A recognisable value that can come just from this project's file. The dialog was created
    // together with the window, before the file was written, so showing 42 proves that it loads
    // the settings when it opens.
    stored.Identify = "42";
    writeText(f.path("PROJECTS/Plant1/pargen.xml"),
              QByteArray::fromStdString(kelvaro::core::settings::serializeCommunicationSettings(stored)));
    QString shown;
    QCOMPARE(f.clickIntoModal("btn_Prm_Gen",
                              [&shown](QWidget* modal) {
                                  // Copied out before the dialog is rejected; the comparison
                                  // follows once the click has returned.
                                  shown = modal->findChild<QLineEdit*>("E_Identify")->text();
                                  rejectDialog(modal);
                              }),
             QStringLiteral("Fpargen"));
    QCOMPARE(shown, QStringLiteral("42"));
}

void MainWindowTest::openProjectUsesTheRootedBrowser() {
    Fixture f("[lastproj]\nprojectname=\\Plant1\n");
    // A project may lie deeper than one level below PROJECTS. Its name is then the path relative
    // to PROJECTS with backslashes: PROJECTS/Site/Plant3 becomes "\Site\Plant3".
    QDir(f.dir.path()).mkpath("PROJECTS/Site/Plant3");

    f.files.answer = f.path("PROJECTS/Site/Plant3");
    // A plain click is enough, without a ModalWatcher: the fake file service answers at once and
    // no real dialog opens.
    QTest::mouseClick(f.button("open"), Qt::LeftButton);
    QCOMPARE(f.files.caption, QStringLiteral("Select directory of project"));
    QCOMPARE(QDir::cleanPath(f.files.root), f.path("PROJECTS"));
    QCOMPARE(QDir::cleanPath(f.files.preselect), f.path("PROJECTS/Plant1"));
    QCOMPARE(f.window->windowTitle(), kTitle + "\\Site\\Plant3");

    // Cancel: the title is set again from the unchanged project.
    f.files.answer.clear();
    // A marker title. Without it, a cancel that left the title alone could not be told from one
    // that set it again.
    f.window->setWindowTitle("changed");
    QTest::mouseClick(f.button("open"), Qt::LeftButton);
    QCOMPARE(f.window->windowTitle(), kTitle + "\\Site\\Plant3");

    // Choosing PROJECTS itself names no project.
    f.files.answer = f.path("PROJECTS");
    QTest::mouseClick(f.button("open"), Qt::LeftButton);
    QCOMPARE(f.window->windowTitle(), kTitle);
    QVERIFY(f.messages.shown.isEmpty());
}

void MainWindowTest::openOnVanishedProjectThenCancelGuardsTheEditors() {
    Fixture f("[lastproj]\nprojectname=\\Plant1\n");
    // Removed after the window has restored the project, so the workspace still names a folder
    // that no longer exists when Open is clicked.
    QVERIFY(QDir(f.path("PROJECTS/Plant1")).removeRecursively());
    f.files.answer.clear();
    QTest::mouseClick(f.button("open"), Qt::LeftButton);
    // Even a cancelled Open looks at the project again. Its folder is gone, so the title becomes
    // bare and the project commands go off, whereas a cancel on an existing project keeps its
    // title.
    QCOMPARE(f.window->windowTitle(), kTitle);

    // The commands are off; reached all the same, they still refuse.
    for (const char* command : {"btn_Prm_Gen", "btn_Meter", "CreateBin"}) {
        QVERIFY2(!f.button(command)->isEnabled(), command);
        QCOMPARE(f.button(command)->toolTip(), QStringLiteral("Open or create a project first"));
    }
    // The handlers are called directly because a click on a disabled button would not reach them.
    // The check in the handler is thus separate from the disabling of the button, and both must
    // stay.
    for (const auto& run : std::initializer_list<std::function<void()>>{
             [&] { f.window->btn_str_lng1aClick(); }, [&] { f.window->CreateBinaClick(); }}) {
        f.messages.shown.clear();
        run();
        QCOMPARE(f.messages.shown.size(), 1);
        QCOMPARE(f.messages.shown[0].first, RecordingMessages::Information);
        QCOMPARE(f.messages.shown[0].second, QStringLiteral("Project not valid"));
    }
    // A relative path, so it is looked up in the current folder of the test program. A build that
    // put bin under an empty project folder would leave its image there.
    QVERIFY(!QFileInfo::exists("bin/bank.bin"));
}

void MainWindowTest::editorButtonsOpenTheirDialogsWithoutAProject() {
    // Without a project (the project folder is PROJECTS itself) the project
    // commands are off, so nothing lands in PROJECTS; New turns them on.
    Fixture f;
    for (const char* command : {"btn_Prm_Gen", "btn_Meter", "CreateBin"}) {
        QVERIFY2(!f.button(command)->isEnabled(), command);
        QCOMPARE(f.button(command)->toolTip(), QStringLiteral("Open or create a project first"));
    }
    // The button is disabled, so the click has no effect, no dialog opens and the watcher reports
    // an empty name. rejectDialog is not called here.
    QCOMPARE(f.clickIntoModal("btn_Meter", rejectDialog), QString());
    f.clickIntoModal("New", [](QWidget* modal) {
        QTest::keyClicks(modal->findChild<QLineEdit*>("E_Name"), "Plant2");
        QTest::mouseClick(modal->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    });
    // The commands must come on as soon as New has succeeded, with the same window and no restart.
    for (const char* command : {"btn_Prm_Gen", "btn_Meter", "CreateBin"}) QVERIFY2(f.button(command)->isEnabled(), command);
    QCOMPARE(f.clickIntoModal("btn_Prm_Gen", rejectDialog), QStringLiteral("Fpargen"));
    QCOMPARE(f.clickIntoModal("btn_Meter", rejectDialog), QStringLiteral("FMeter_Bus"));
    QVERIFY(f.messages.shown.isEmpty());
    QVERIFY(!QFileInfo::exists(f.path("PROJECTS/pargen.xml")));
}

void MainWindowTest::closingInAnyWaySavesTheSettings() {
    {
        Fixture f;
        // The two halves use different addresses and separate folders, so each check proves the
        // save made by its own way of closing.
        f.workspace.setLastDeviceAddress("127.0.0.1");
        f.window->show();
        QTest::mouseClick(f.button("LbButton1"), Qt::LeftButton);
        QVERIFY(!f.window->isVisible());
        QVERIFY(readAll(f.ini()).contains("IP_ADDRESS=127.0.0.1"));
    }
    {
        Fixture f;
        f.workspace.setLastDeviceAddress("127.0.0.2");
        f.window->show();
        QCloseEvent event;  // as the window manager or Alt+F4 closes it
        // Delivered straight to the window, past both the X button and close(), so the saving has
        // to hang on the close event itself. Visibility is not checked here, since hiding the
        // window is the work of close() and not of the event.
        QApplication::sendEvent(f.window.get(), &event);
        QVERIFY(readAll(f.ini()).contains("IP_ADDRESS=127.0.0.2"));
    }
}

void MainWindowTest::settingsThatCannotBeWrittenAreReported() {
    Fixture f;
    // mkdir fails if the name is taken, so this also shows that building the window has not
    // written the settings file yet.
    QVERIFY(QDir(f.dir.path()).mkdir("Kelvaro_ConcentratorMBus.ini"));  // a folder where the file should go
    f.window->close();
    // Exactly one message: the failed save is reported once, and closing the window does not
    // repeat it.
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown[0].first, RecordingMessages::Error);
    QVERIFY(f.messages.shown[0].second.startsWith("Unable to write to "));
}

void MainWindowTest::updateDeviceOpensTheFrontEndOfTheDeviceSize_data() {
    QTest::addColumn<QByteArray>("selectDevice");  // null: no pargen.xml
    QTest::addColumn<QString>("frontEnd");
    QTest::addColumn<qint64>("parameterImageSize");
    // The device selection decides both results. A missing file counts like "0": FBootSer and an
    // empty parameter image. "1" gives FBootTCP with 2048 bytes. "2" gives FBootTCP as well but no
    // parameter bytes, so the front end alone does not tell whether there is a parameter image.
    QTest::newRow("no pargen.xml: large") << QByteArray() << "FBootSer" << qint64(0);
    QTest::newRow("0: large") << QByteArray("0") << "FBootSer" << qint64(0);
    QTest::newRow("1: small") << QByteArray("1") << "FBootTCP" << qint64(2048);
    QTest::newRow("2: Ethernet, no parameter image") << QByteArray("2") << "FBootTCP" << qint64(0);
}

void MainWindowTest::updateDeviceOpensTheFrontEndOfTheDeviceSize() {
    QFETCH(QByteArray, selectDevice);
    QFETCH(QString, frontEnd);
    QFETCH(qint64, parameterImageSize);
    Fixture f("[lastproj]\nprojectname=\\Plant1\n");
    // Null and empty differ here: the null row leaves the project without pargen.xml, where an
    // empty value would write a file with an empty selection.
    if (!selectDevice.isNull()) {
        kelvaro::core::settings::CommunicationSettings settings;
        settings.Select_Device = selectDevice.toStdString();
        writeText(f.path("PROJECTS/Plant1/pargen.xml"),
                  QByteArray::fromStdString(kelvaro::core::settings::serializeCommunicationSettings(settings)));
    }
    // The images are built before the front end opens, so they can be checked although the dialog
    // is rejected at once.
    QCOMPARE(f.clickIntoModal("CreateBin", rejectDialog), frontEnd);
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('\n')));
    QVERIFY(QFileInfo(f.path("PROJECTS/Plant1/bin/bank.bin")).size() > 0);
    // Needed beside the size check: QFileInfo gives size 0 for a missing file too, so in the rows
    // expecting 0 a file that was not written would otherwise pass.
    QVERIFY(QFileInfo::exists(f.path("PROJECTS/Plant1/bin/bank1_K.bin")));
    QCOMPARE(QFileInfo(f.path("PROJECTS/Plant1/bin/bank1_K.bin")).size(), parameterImageSize);
}

void MainWindowTest::updateDeviceBuildErrorOpensNoFrontEnd() {
    Fixture f("[lastproj]\nprojectname=\\Plant1\n");
    // Cut off in the middle of a tag, so the file cannot be parsed. The build must stop before
    // writing, leaving neither image behind, and the message must name the file at fault.
    writeText(f.path("PROJECTS/Plant1/M_Bus.xml"), "<MBus><Baud");
    QCOMPARE(f.clickIntoModal("CreateBin", rejectDialog), QString());
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown[0].first, RecordingMessages::Error);
    QVERIFY2(f.messages.shown[0].second.contains("M_Bus.xml"), qPrintable(f.messages.shown[0].second));
    QVERIFY(!QFileInfo::exists(f.path("PROJECTS/Plant1/bin/bank.bin")));
    QVERIFY(!QFileInfo::exists(f.path("PROJECTS/Plant1/bin/bank1_K.bin")));
    // The window stays usable.
    QCOMPARE(f.clickIntoModal("btn_Prm_Gen", rejectDialog), QStringLiteral("Fpargen"));
}

// bank1_K.bin cannot be replaced (a folder in its place): the images stay
// the earlier pair, the reason is shown and no front-end opens.
void MainWindowTest::updateDeviceWriteFailureKeepsTheEarlierImages() {
    Fixture f("[lastproj]\nprojectname=\\Plant1\n");
    writeText(f.path("PROJECTS/Plant1/bin/bank.bin"), "earlier bank");
    // The folder gets a subfolder so that it is not empty; an empty one might be replaced by a
    // file on some systems, and the write would then not fail.
    QVERIFY(QDir(f.path("PROJECTS/Plant1/bin")).mkpath("bank1_K.bin/inside"));
    QCOMPARE(f.clickIntoModal("CreateBin", rejectDialog), QString());
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown[0].first, RecordingMessages::Error);
    QVERIFY2(f.messages.shown[0].second.startsWith("Unable to write to ") &&
                 f.messages.shown[0].second.contains("bank1_K.bin: "),
             qPrintable(f.messages.shown[0].second));
    // The two images belong together. Had the new bank.bin been put in place before the failure of
    // bank1_K.bin was noticed, the project would hold a new image next to an old one.
    QCOMPARE(readAll(f.path("PROJECTS/Plant1/bin/bank.bin")), QByteArray("earlier bank"));
    // Exact listing, so a temporary file left visible by the failed write would fail the test as
    // well.
    QCOMPARE(QDir(f.path("PROJECTS/Plant1/bin")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList({"bank.bin", "bank1_K.bin"}));
}

namespace {

// The settings "Set Communication" saves on its defaults: without them the
// check warns.
const QByteArray kDefaultSettings =
    QByteArray::fromStdString(kelvaro::core::settings::serializeCommunicationSettings({}));

// A variable without Dim stops the build (an error); a node without
// variables and a primary address beyond 250 build (warnings).
const QByteArray kCheckedNetwork =
    "<M-Bus_Network Title=\"T\"><Group Baudrate=\"3\" Parity=\"1\">"
    "<Nodo ID=\"7\" Secondary_address=\"0\" Type_ID=\"1\" Descrizione=\"Spare\" Send_SND_NKE=\"0\" Reset_App=\"0\" "
    "Desc_or_Field=\"0\" Var_List_Type=\"0\"/>"
    "<Nodo ID=\"300\" Secondary_address=\"0\" Type_ID=\"1\" Descrizione=\"Pump\" Send_SND_NKE=\"0\" Reset_App=\"0\" "
    "Desc_or_Field=\"0\" Var_List_Type=\"0\"><Variabile Enable=\"1\" Desc=\"Heat\" Type=\"0\" Fun_Field=\"0\" "
    "Dim=\"2\" Unit=\"0\" StoNumber=\"0\" Tariff=\"0\" VIFE=\"0\"/></Nodo>"
    "<Nodo ID=\"5\" Secondary_address=\"0\" Type_ID=\"1\" Descrizione=\"Boiler\" Send_SND_NKE=\"0\" Reset_App=\"0\" "
    "Desc_or_Field=\"0\" Var_List_Type=\"0\"><Variabile Enable=\"1\" Desc=\"Heat\" Type=\"0\" Fun_Field=\"0\" "
    "Unit=\"0\" StoNumber=\"0\" Tariff=\"0\" VIFE=\"0\"/></Nodo></Group></M-Bus_Network>";

// Reads a column from top to bottom as the table shows it. Each cell must have an item, since a
// cell without one gives a null pointer here; a table without rows gives an empty list.
QStringList tableColumn(QTableWidget* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) texts << table->item(row, column)->text();
    return texts;
}

}  // namespace

void MainWindowTest::checkProjectListsEveryProblem() {
    Fixture f("[lastproj]\nprojectname=\\Plant1\n");
    // Keeps the list down to the problems of the network file; without stored settings the check
    // adds a warning of its own.
    writeText(f.path("PROJECTS/Plant1/pargen.xml"), kDefaultSettings);
    QVERIFY(f.button("btn_Check")->isEnabled());
    // A project without problems says so.
    QCOMPARE(f.clickIntoModal("btn_Check", rejectDialog), QString());
    QCOMPARE(f.messages.texts(), QStringList{"No problems found"});

    // Written after the first check has run, so the second click has to read the project from disk
    // again.
    writeText(f.path("PROJECTS/Plant1/M_Bus.xml"), kCheckedNetwork);
    QStringList severities, places, texts;
    const QString opened = f.clickIntoModal("btn_Check", [&](QWidget* modal) {
        auto* table = modal->findChild<QTableWidget*>("ProblemTable");
        severities = tableColumn(table, 0);
        places = tableColumn(table, 1);
        texts = tableColumn(table, 2);
        rejectDialog(modal);
    });
    QCOMPARE(opened, QStringLiteral("FProjectCheck"));
    // Errors come before warnings whatever their place in the file: the variable without Dim sits
    // in the third node, yet heads the list. The two warnings follow in file order. Groups, nodes
    // and variables are counted from 1, so "node 3" is a position and not the node's ID, which is
    // 5.
    QCOMPARE(severities, (QStringList{"Error", "Warning", "Warning"}));
    // The place once, in its column; the problem without it.
    QCOMPARE(places, (QStringList{"M_Bus.xml: group 1, node 3, variable 1",
                                  "M_Bus.xml: group 1 (2400 baud, EVEN), node 1 (ID 7 - Spare)",
                                  "M_Bus.xml: group 1 (2400 baud, EVEN), node 2 (ID 300 - Pump)"}));
    // The stored value is the low byte of the ID: 300 - 256 = 44.
    QCOMPARE(texts, (QStringList{"attribute Dim is missing",
                                 "the node has no enabled variable; the device does not poll it",
                                 "ID 300 is outside 1..250; it is stored as 44"}));
    QCOMPARE(f.messages.shown.size(), 1);  // only the earlier "No problems found"
}

// A double-click on a row of the network opens the editor on that item; once
// it closes, the list shows the project as it is then.
void MainWindowTest::checkProjectRowOpensTheEditorAtTheItem() {
    Fixture f("[lastproj]\nprojectname=\\Plant1\n");
    writeText(f.path("PROJECTS/Plant1/pargen.xml"), kDefaultSettings);
    writeText(f.path("PROJECTS/Plant1/M_Bus.xml"), kCheckedNetwork);
    QString editor, selected;
    // A row count cannot be negative, so -1 left over from an early return in the lambda is not
    // mistaken for the empty table expected at the end.
    int rowsAfter = -1;
    bool nothingLeft = false;
    f.clickIntoModal("btn_Check", [&](QWidget* modal) {
        auto* table = modal->findChild<QTableWidget*>("ProblemTable");
        // A pattern given to indexOf must match the whole string, hence the leading and trailing
        // ".*". The space after the 2 keeps a node 20 from matching.
        const int row = tableColumn(table, 1).indexOf(QRegularExpression(".*node 2 .*"));
        QVERIFY(row >= 0);
        // A second watcher inside the first one's action. This works because the outer watcher
        // stops its timer before acting, and the inner one's timer fires in the event loop that
        // the editor runs during the double-click.
        ModalWatcher watcher([&](QWidget* opened) {
            auto* item = opened->findChild<QTreeWidget*>("TW")->currentItem();
            if (item) selected = item->text(0);
            // Emptied on disk while the editor is open. The problem list can get to zero rows just
            // by checking the project again after the editor closes; refreshing from data already
            // loaded would keep the three rows.
            writeText(f.path("PROJECTS/Plant1/M_Bus.xml"), "<M-Bus_Network Title=\"T\"/>");
            rejectDialog(opened);
        });
        // The rectangle is in viewport coordinates, so the mouse events go to the viewport and not
        // to the table, whose headers would shift the position.
        const QRect cell = table->visualItemRect(table->item(row, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        editor = watcher.opened();
        rowsAfter = table->rowCount();
        // isVisibleTo asks whether the label would show along with the dialog, so the answer does
        // not depend on the dialog's own state.
        nothingLeft = modal->findChild<QLabel*>("L_CheckResult")->isVisibleTo(modal);
        rejectDialog(modal);
    });
    QCOMPARE(editor, QStringLiteral("FMeter_Bus"));
    QVERIFY2(selected.contains("Pump"), qPrintable(selected));
    QCOMPARE(rowsAfter, 0);
    QVERIFY(nothingLeft);  // "No problems found"
}

// An error is what stops the build: the device is not updated, and the
// message lists it. Warnings alone (a node without variables) let it go on.
void MainWindowTest::updateDeviceStopsOnErrorsAndGoesOnWithWarnings() {
    Fixture f("[lastproj]\nprojectname=\\Plant1\n");
    writeText(f.path("PROJECTS/Plant1/M_Bus.xml"), kCheckedNetwork);
    QCOMPARE(f.clickIntoModal("CreateBin", rejectDialog), QString());
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown[0].first, RecordingMessages::Error);
    const QStringList lines = f.messages.shown[0].second.split('\n');
    // One heading and one line for the single error. The same network also has two warnings, which
    // are left out of this message.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith("The device was not updated: the project has errors"), qPrintable(lines[0]));
    // Place and problem, separate columns in the check dialog, are joined here with a colon.
    QCOMPARE(lines[1], QStringLiteral("M_Bus.xml: group 1, node 3, variable 1: attribute Dim is missing"));
    QVERIFY(!QFileInfo::exists(f.path("PROJECTS/Plant1/bin/bank.bin")));

    // Messages pile up in the recorder, so it is emptied before the second half asserts that none
    // was shown.
    f.messages.shown.clear();
    writeText(f.path("PROJECTS/Plant1/M_Bus.xml"),
              "<M-Bus_Network Title=\"T\"><Group Baudrate=\"3\" Parity=\"1\"><Nodo ID=\"5\" Descrizione=\"Boiler\"/>"
              "</Group></M-Bus_Network>");
    // Same project, now with warnings alone: the build goes through and, with no pargen.xml
    // present, the front end is the one for a missing selection.
    QCOMPARE(f.clickIntoModal("CreateBin", rejectDialog), QStringLiteral("FBootSer"));
    QVERIFY2(f.messages.shown.isEmpty(), qPrintable(f.messages.texts().join('\n')));
    QVERIFY(QFileInfo(f.path("PROJECTS/Plant1/bin/bank.bin")).size() > 0);
}

void MainWindowTest::webLinksOpenTheMakerPage() {
    Fixture f;
    f.window->show();
    // The about dialog, a child of this window, has a Label1 too; findChild returns the most
    // direct match.
    auto* link = f.window->findChild<LinkLabel*>("Label1");
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(f.web.opened, QList<QUrl>{kMakerPage});
    QCOMPARE(link->text(), QStringLiteral("www.example.com"));
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

    TFAbout* about = f.window->aboutDialog();
    // Shown without exec(), so the calls return at once and the labels can be clicked without a
    // ModalWatcher.
    about->show();
    QTest::mouseClick(about->findChild<LinkLabel*>("Label1"), Qt::LeftButton);
    QTest::mouseClick(about->findChild<LinkLabel*>("Image1"), Qt::LeftButton);
    // One page from the main window and two from the about dialog, its text link and its image.
    QCOMPARE(f.web.opened.size(), 3);
    QCOMPARE(f.web.opened.last(), kMakerPage);
}

void MainWindowTest::aboutDialogShowsItsTexts() {
    Fixture f;
    QStringList texts;
    const QString opened = f.clickIntoModal("about", [&texts](QWidget* modal) {
        // Collected before OK is clicked. The list is searched for whole texts later, so the
        // trailing spaces in some expected strings must match too.
        for (QLabel* label : modal->findChildren<QLabel*>()) texts << label->text();
        QTest::mouseClick(modal->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    });
    QCOMPARE(opened, QStringLiteral("FAbout"));
    QCOMPARE(f.window->aboutDialog()->windowTitle(), QStringLiteral("About..."));
    for (const char* expected : {"Software Kelvaro ", "M-Bus - Concentrator - Datalogger", "Version :", "1.400",
                                 "Software Code : ", "SW48213", "Document Code :", "MN48213", "Data folder :"})
        QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);
    // The data folder of a program run from a writable folder is that folder.
    QVERIFY2(texts.contains(nativePath(f.workspace.dataFolder()) + QStringLiteral(" (program folder)")),
             qPrintable(texts.join(QLatin1Char('|'))));
    // OK hides the dialog but does not destroy it: it belongs to the window and is used again, so
    // aboutDialog() still gives a valid pointer here.
    QVERIFY(!f.window->aboutDialog()->isVisible());
}

void MainWindowTest::escapingErrorIsReported() {
    RecordingMessages messages;
    bool after = false;
    // The exception must end inside runReportingErrors; if it passed through, the test would stop
    // here and the second call would not run.
    runReportingErrors(nullptr, messages, [] { throw std::runtime_error("disk on fire"); });
    runReportingErrors(nullptr, messages, [&after] { after = true; });
    // The second, successful call adds no message, so the count stays at one.
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].first, RecordingMessages::Error);
    QCOMPARE(messages.shown[0].second, QStringLiteral("disk on fire"));
    QVERIFY(after);
}

void MainWindowTest::folderBrowserOffersOnlyTheRoot() {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("PROJECTS/Site/Plant1");
    QDir(dir.path()).mkpath("Outside");
    const QString root = dir.filePath("PROJECTS");
    // The third argument is the folder to preselect, and it is in effect as soon as the browser is
    // built, before anything is shown.
    FolderBrowser browser("Select directory of project", root, dir.filePath("PROJECTS/Site/Plant1"));
    QCOMPARE(browser.windowTitle(), QStringLiteral("Select directory of project"));
    QCOMPARE(browser.selectedFolder(), dir.filePath("PROJECTS/Site/Plant1"));

    // The only top-level entry is the root; nothing beside it is offered.
    QTreeView* tree = browser.tree();
    // Retried while events are processed, because the tree may receive its rows after
    // construction.
    QTRY_COMPARE(tree->model()->rowCount(tree->rootIndex()), 1);
    QCOMPARE(tree->model()->index(0, 0, tree->rootIndex()).data().toString(), QStringLiteral("PROJECTS"));

    QVERIFY(!browser.selectFolder(dir.filePath("Outside")));
    // Starts with the text of the root but leads out of it, so the path has to be resolved before
    // it is compared.
    QVERIFY(!browser.selectFolder(dir.filePath("PROJECTS/../Outside")));
    QVERIFY(browser.selectFolder(root));
    QCOMPARE(browser.selectedFolder(), root);

    QVERIFY(isInsideFolder(root + "/Site", root));
    // PROJECTS2 begins with the same letters as PROJECTS. A plain prefix comparison would accept
    // it, so the match has to end at a folder separator.
    QVERIFY(!isInsideFolder(root + "2/Site", root));
}

namespace {

// Answers with a prepared file and records where each dialog opened.
struct AnsweringFiles final : FileDialogService {
    // Shared by open and save; empty stands for a cancelled dialog. Browsing for a folder is
    // answered as cancelled whatever is set here.
    QString answer;
    QStringList opened;
    QString openFile(QWidget*, const QString&, const QString& start, const QString&) override {
        opened << start;
        return answer;
    }
    QString saveFile(QWidget*, const QString&, const QString& start, const QString&) override {
        opened << start;
        return answer;
    }
    QString browseFolder(QWidget*, const QString&, const QString&, const QString& preselect) override {
        opened << preselect;
        return {};
    }
};

}  // namespace

// The M-Bus editor takes the size it was left at, in this run and the next;
// file dialogs open in the folder of the last file chosen, also in the next
// run; a cancelled dialog changes nothing.
void MainWindowTest::editorSizeAndLastFileFolderAreRemembered() {
    Fixture f("[lastproj]\nprojectname=\\Plant1\n");
    // A size other than the first one that fits the test's small screen.
    QSize left, opened;
    f.clickIntoModal("btn_Meter", [&](QWidget* editor) {
        // Taller than the minimum size, so the resize is not held back by it. The check on the
        // next line makes sure this differs from the size the editor opened with; otherwise the
        // second opening would prove nothing.
        left = editor->minimumSizeHint() + QSize(0, 30);
        QVERIFY(left != editor->size());
        editor->resize(left);
        rejectDialog(editor);
    });
    f.clickIntoModal("btn_Meter", [&](QWidget* editor) {
        opened = editor->size();
        rejectDialog(editor);
    });
    QCOMPARE(opened, left);

    QDir(f.dir.path()).mkpath("Lists");
    const QString lists = f.path("Lists");
    AnsweringFiles dialogs;
    // Wraps the recording dialogs and keeps its memory in the fixture's workspace, the same one
    // the window saves when it closes.
    RememberingFileDialogs files(dialogs, f.workspace);
    dialogs.answer = lists + "/meters.csv";
    // No file has been chosen yet, so the dialog opens where the caller asked. The answer then
    // makes Lists the remembered folder.
    files.openFile(nullptr, "Import", f.path("PROJECTS/Plant1"), "*.csv");
    dialogs.answer.clear();
    // Cancelled and with no start given: the remembered folder is used. A cancel must not
    // overwrite it with an empty one, which the next call and the second workspace would reveal.
    files.saveFile(nullptr, "Export", {}, "*.csv");
    // The start names a file, so its folder is replaced and its name kept:
    // PROJECTS/Plant1/export.csv opens as Lists/export.csv.
    files.saveFile(nullptr, "Export", f.path("PROJECTS/Plant1/export.csv"), "*.csv");
    // Browsing for a folder is passed on unchanged; the remembered file folder does not apply to
    // it.
    files.browseFolder(nullptr, "Open", f.path("PROJECTS"), f.path("PROJECTS/Plant1"));
    QCOMPARE(dialogs.opened, (QStringList{f.path("PROJECTS/Plant1"), lists, lists + "/export.csv",
                                          f.path("PROJECTS/Plant1")}));
    f.window->close();
    const QByteArray ini = readAll(f.ini());
    // Stored as width, "x" and height under the dialog's object name: a size of 640 by 430 would
    // read FMeter_Bus=640x430.
    QVERIFY2(ini.contains(QStringLiteral("FMeter_Bus=%1x%2").arg(left.width()).arg(left.height()).toUtf8()),
             ini.constData());

    // Stands for the next run of the program: a new workspace on the same folder, which knows just
    // what was saved. The window must be closed before this, and startUp() is what reads the file.
    Workspace next(toPath(f.dir.path()));
    next.startUp();
    QCOMPARE(qText(next.lastFileFolder()), lists);
    QCOMPARE(next.windowSize("FMeter_Bus"), (std::pair{left.width(), left.height()}));
}

// Supplies main() with an application object, without which no widget could be created. The
// generated moc file is included below because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
