#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "link/update/command_line.h"
#include "link/update/messages.h"
#include "link/update/status.h"
#include "updater/fake_update_link.h"
#include "updater/maintenance_panel.h"
#include "updater/services.h"
#include "updater/tfprogress.h"
#include "updater/tfupdate.h"
#include "updater/update_status_panel.h"

using kelvaro::link::parseUpdaterCommandLine;
using kelvaro::test::FakeSequenceClock;
using kelvaro::updater::MaintenancePanel;
using kelvaro::updater::StatusLabel;
using kelvaro::test::FakeUpdateLink;
using kelvaro::updater::TFprogress;
using kelvaro::updater::TFUpdate;
using kelvaro::updater::UpdateStatusPanel;

namespace {

constexpr std::uint32_t kExpected = 0x00048213;

// Answers at once where a real message box or file dialog would wait for a user, and keeps each
// text in call order so a test can check both what was asked and how often.
class RecordingServices final : public kelvaro::updater::UpdaterServices {
public:
    QStringList warnings, errors, dialogs, questions;
    // One answer serves both the save and the open dialog; the recorded prefix tells which of the
    // two was used.
    QString answer;  // path the file dialogs return; empty = cancelled
    // Starts as "No", so a test that expects a stop must set it first.
    bool yes = false;  // the answer to a question
    void warning(QWidget*, const QString& text) override { warnings << text; }
    void error(QWidget*, const QString& text) override { errors << text; }
    bool question(QWidget*, const QString& text) override {
        questions << text;
        return yes;
    }
    QString saveFile(QWidget*, const QString& startDir) override {
        // The start folder is recorded with the kind of dialog, so a test for folder /opt/updater
        // can compare with "open /opt/updater" in one step.
        dialogs << "save " + startDir;
        return answer;
    }
    QString openFile(QWidget*, const QString& startDir) override {
        dialogs << "open " + startDir;
        return answer;
    }
};

// Reads the palette's text colour, which is what the status stands for; how the text is finally
// drawn, as a badge or plain, is checked separately.
QColor colourOf(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

// A window with a fake link and a fake clock for its automatic sequence.
struct Harness {
    // The factory captures this harness by address, so the harness must stay where it was built
    // for as long as the window may open a port.
    explicit Harness(const std::vector<std::string>& args, QString programFolder = QStringLiteral("/prog")) {
        auto ownedClock = std::make_unique<FakeSequenceClock>();
        // The raw pointer is taken before ownership moves to the window; it is valid only while
        // the window keeps the clock.
        clock = ownedClock.get();
        window = std::make_unique<TFUpdate>(
            parseUpdaterCommandLine(args), kExpected, services,
            [this](const std::string& port) {
                // Runs once for every port the window opens. It reads transferTime and portOpens
                // at that moment, so a test may set them after building the harness but before the
                // port is opened.
                ports.push_back(port);
                auto fake = std::make_unique<FakeUpdateLink>(*clock);
                fake->transferTime = transferTime;
                fake->open = portOpens;
                // A later opening replaces this pointer, so it refers to the newest link, which
                // the window side owns.
                link = fake.get();
                return fake;
            },
            programFolder, std::move(ownedClock));
    }
    RecordingServices services;
    FakeSequenceClock* clock = nullptr;
    FakeUpdateLink* link = nullptr;
    std::vector<std::string> ports;
    // Copied into a link when it is created. To change a link that already exists, set the value
    // on the link itself.
    std::int64_t transferTime = 0;
    bool portOpens = true;
    // Declared last and so destroyed first, while the services and the other members that the
    // factory uses are still alive.
    std::unique_ptr<TFUpdate> window;
};

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the rows for the slot of
// the same name without that ending, which reads them with QFETCH. Every test builds its own
// harness, so no window or link carries over.
class TFUpdateTest : public QObject {
    Q_OBJECT

private slots:
    // The clock is never advanced here, so the window is seen as it stands before the sequence has
    // done any work, and the paths under /none are not needed.
    void automaticFaceShowsTheStatusPanel() {
        Harness h({"/dev/ttyUSB0", "FW", "NO", "PW", "NO", "/none/fw.sim", "/none/bin/"});
        UpdateStatusPanel& s = *h.window->statusPanel();
        MaintenancePanel& m = *h.window->maintenancePanel();
        TFUpdate& w = *h.window;
        w.show();
        QVERIFY(w.automaticMode());
        QCOMPARE(w.windowTitle(), QStringLiteral("RU48276 Serial Update"));
        QCOMPARE(w.size(), QSize(402, 162));
        QVERIFY(s.isVisible());
        QVERIFY(!m.isVisible());
        QCOMPARE(s.LabelVersion->text(), QStringLiteral("Ver. 1.100"));
        QCOMPARE(s.LabelInitCaption->text(), QStringLiteral("INIT :"));
        QCOMPARE(s.LabelFirmwareCaption->text(), QStringLiteral("FIRMWARE :"));
        QCOMPARE(s.LabelProjectCaption->text(), QStringLiteral("PROJECT :"));
        for (QLabel* status : {s.LabelInit, s.LabelFirmware, s.LabelProject}) {
            QCOMPARE(status->text(), QStringLiteral("Waiting..."));
            QVERIFY(status->font().bold());
        }
        QCOMPARE(s.ProgressBar1->value(), 0);
        QCOMPARE(w.font().family(), QStringLiteral("Verdana"));
        QVERIFY(s.btn_Stop->isVisible());
        QCOMPARE(s.btn_Stop->text(), QStringLiteral("Stop"));
    }

    // Each row pairs a condition with the text and colour of the INIT, FIRMWARE and PROJECT lines,
    // in that order, and the exit code.
    void automaticUpdateShowsItsOutcomeAndKeepsTheWindowOpen_data() {
        QTest::addColumn<bool>("portOpens");
        QTest::addColumn<bool>("removeFirmware");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<QColor>>("colours");
        QTest::addColumn<int>("exitCode");
        const QColor lime(0, 255, 0), red(255, 0, 0), black(0, 0, 0);
        QTest::newRow("all OK") << true << false << QStringList{"OK", "OK", "OK"}
                                << QList<QColor>{lime, lime, lime} << 0;
        // A port that does not open marks all three lines, not only INIT, because none of the
        // stages can run.
        QTest::newRow("device not found") << false << false
                                          << QStringList{"Device Not Found", "Device Not Found", "Device Not Found"}
                                          << QList<QColor>{red, red, red} << 1;
        // INIT succeeds before the firmware file is missed. The project stage is then not begun,
        // so its line keeps the black "Waiting..." and the exit code is still 1.
        QTest::newRow("firmware missing") << true << true
                                          << QStringList{"OK", "File Firmware not found", "Waiting..."}
                                          << QList<QColor>{lime, red, black} << 1;
    }

    // Builds real files in a temporary folder, runs the sequence to its end in one call and then
    // checks every place where the outcome is shown.
    void automaticUpdateShowsItsOutcomeAndKeepsTheWindowOpen() {
        QFETCH(bool, portOpens);
        QFETCH(bool, removeFirmware);
        QFETCH(QStringList, texts);
        QFETCH(QList<QColor>, colours);
        QFETCH(int, exitCode);

        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
        const QString firmware = dir.filePath(QStringLiteral("fw.sim"));
        QFile f(firmware);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300, '\x33'));
        f.close();
        QFile b(dir.filePath(QStringLiteral("bin/bank.bin")));
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.write(QByteArray(100, '\x44'));
        b.close();
        // Removed only after it was written, so the rows differ in this one condition and the
        // project file is present in all of them.
        if (removeFirmware) QVERIFY(QFile::remove(firmware));

        Harness h({"/dev/ttyS3", "fw", "fr", "pw", "pr", firmware.toStdString(),
                   dir.filePath(QStringLiteral("bin/")).toStdString()});
        UpdateStatusPanel& s = *h.window->statusPanel();
        MaintenancePanel& m = *h.window->maintenancePanel();
        // The window has been built but not shown, and no port is open yet, so these two values
        // still reach the link the factory will make.
        h.portOpens = portOpens;
        h.transferTime = 50;
        TFUpdate& w = *h.window;
        // The spies must be attached before the window is shown, since a signal sent earlier would
        // not be counted.
        QSignalSpy finished(&w, &TFUpdate::automaticFinished);
        QSignalSpy shown(&w, &TFUpdate::statusShown);
        w.show();
        // Carries out the whole sequence synchronously, so the checks below need no waiting.
        h.clock->runAll();

        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), exitCode);
        QVERIFY(shown.count() >= 2);
        QCOMPARE(m.CB_ComPort->currentText(), QStringLiteral("/dev/ttyS3"));
        const QList<QLabel*> labels = {s.LabelInit, s.LabelFirmware, s.LabelProject};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(labels[i]->text(), texts[i]);
            QCOMPARE(colourOf(labels[i]), colours[i]);
            // Every status reads at 4.5:1 at least: lime and red on the grey
            // panel as badges, black as it is.
            QVERIFY2(w.findChild<StatusLabel*>(labels[i]->objectName())->drawnContrast() >= 4.5,
                     qPrintable(texts[i]));
            // The list holds plain QLabel pointers, so the StatusLabel is looked up by object
            // name. Lime and red must be drawn as badges; black must not.
            QCOMPARE(w.findChild<StatusLabel*>(labels[i]->objectName())->drawsBadge(), colours[i] != QColor(0, 0, 0));
        }
        QVERIFY(w.isVisible());
        QCOMPARE(w.exitCode(), exitCode);
        // The end state says where the report is; the report is there.
        const QString note = s.LabelNote->accessibleDescription();
        // The note has several lines and the report path is on the last one, which section index
        // -1 selects.
        const QString report = note.section(QLatin1Char('\n'), -1);
        // Why the port did not open stays the first thing said.
        if (!portOpens) QCOMPARE(note.section(QLatin1Char('\n'), 0, 0), QString::fromStdString(h.link->openError));
        QVERIFY2(report.startsWith(QStringLiteral("Report: ")), qPrintable(report));
        // "Report: " is 8 characters long, so mid(8) leaves the bare path.
        QVERIFY(QFile::exists(report.mid(8)));
        // The report is written to the project folder given as the last argument, here bin, and
        // not next to the firmware file.
        QCOMPARE(QFileInfo(report.mid(8)).absolutePath(), QDir(dir.filePath(QStringLiteral("bin"))).absolutePath());
        QCOMPARE(w.windowTitle(), QStringLiteral("RU48276 Serial Update"));
        // Over: nothing to stop, and closing asks nothing.
        QVERIFY(!s.btn_Stop->isVisible());
        w.close();
        QVERIFY(!w.isVisible());
        QVERIFY(h.services.questions.isEmpty());
    }

    // Stop, and closing the window, ask first and say what the device will
    // hold; "No" lets the update go on, "Yes" stops it where it is.
    void stopAsksThenStopsWhereTheUpdateIs_data() {
        // The rows cross two ways of asking, the button and closing the window, with two stages.
        // What the device is said to hold depends on the stage being written.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("byClosing");
        QTest::addColumn<QString>("holds");
        QTest::addColumn<QString>("stoppedIn");
        const QString firmware = QString::fromUtf8(kelvaro::link::messages::kHoldsIncompleteFirmware);
        const QString project = QString::fromUtf8(kelvaro::link::messages::kHoldsIncompleteProject);
        // The stop comes as soon as the write stage is seen, so no block is done yet; the firmware
        // file of 300 bytes makes 3 blocks and the project file of 100 bytes makes 1.
        QTest::newRow("Stop in the firmware write")
            << QStringList{"FW", "FR", "PW", "PR"} << false << firmware << "FIRMWARE write, after 0 of 3 blocks";
        QTest::newRow("closing in the firmware write")
            << QStringList{"FW", "FR", "PW", "PR"} << true << firmware << "FIRMWARE write, after 0 of 3 blocks";
        QTest::newRow("Stop in a project-only write")
            << QStringList{"NO", "NO", "PW", "PR"} << false << project << "PROJECT write, after 0 of 1 blocks";
        QTest::newRow("closing in a project-only write")
            << QStringList{"NO", "NO", "PW", "PR"} << true << project << "PROJECT write, after 0 of 1 blocks";
    }

    // Brings the update into a write, asks twice, first refusing and then agreeing, and checks
    // that only the second answer reaches the link.
    void stopAsksThenStopsWhereTheUpdateIs() {
        QFETCH(QStringList, options);
        QFETCH(bool, byClosing);
        QFETCH(QString, holds);
        QFETCH(QString, stoppedIn);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
        const QString firmware = dir.filePath(QStringLiteral("fw.sim"));
        for (const auto& [path, size] : {std::pair{firmware, 300}, std::pair{dir.filePath("bin/bank.bin"), 100}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(size, '\x55'));
        }
        std::vector<std::string> args{"/dev/ttyS3"};
        for (const QString& option : options) args.push_back(option.toStdString());
        args.push_back(firmware.toStdString());
        args.push_back(dir.filePath(QStringLiteral("bin/")).toStdString());
        Harness h(args);
        UpdateStatusPanel& s = *h.window->statusPanel();
        // Must be well above the clock step of 10 used below, or the write could begin and end
        // between two looks at the stage codes.
        h.transferTime = 1000;
        TFUpdate& w = *h.window;
        QSignalSpy finished(&w, &TFUpdate::automaticFinished);
        w.show();
        // Reads the sequence's codes afresh on each call, so it serves both to find the write and
        // to show that it goes on after "No".
        const auto writing = [&w] {
            const auto& c = w.sequence()->codes();
            return c.firmware == kelvaro::link::stage_code::kWriteInProgress ||
                   c.project == kelvaro::link::stage_code::kWriteInProgress;
        };
        // Bounded at 500 steps of 10, so a write that never begins ends in the failed check below
        // instead of an endless loop.
        for (int step = 0; step < 500 && !writing(); ++step) h.clock->advance(10);
        QVERIFY(writing());
        QVERIFY(s.btn_Stop->isVisible());
        // Both ways must lead to the same question and the same stop, so the rest of the test does
        // not depend on which one the row uses.
        const auto ask = [&] {
            if (byClosing) {
                w.close();
            } else {
                QTest::mouseClick(s.btn_Stop, Qt::LeftButton);
            }
        };
        const QString question = QStringLiteral("Stop the update?\n\n") + holds;

        // No: the update goes on.
        ask();
        QCOMPARE(h.services.questions, QStringList{question});
        QVERIFY(w.isVisible());
        QVERIFY(w.sequence()->isRunning());
        QCOMPARE(h.link->stops, 0);
        QVERIFY(writing());

        // Yes: stopped in that stage, which its line shows, and the report
        // ends with it.
        h.services.yes = true;
        ask();
        QCOMPARE(h.services.questions.size(), 2);
        QCOMPARE(h.link->stops, 1);
        QCOMPARE(finished.count(), 1);
        // A stop by the user has its own exit code, distinct from the 0 for success and the 1 for
        // failure in the outcome test.
        QCOMPARE(finished.at(0).at(0).toInt(), 130);
        QCOMPARE(w.exitCode(), 130);
        QLabel* line = stoppedIn.startsWith("FIRMWARE") ? s.LabelFirmware : s.LabelProject;
        QCOMPARE(line->text(), QStringLiteral("Stopped"));
        QCOMPARE(colourOf(line), QColor(255, 0, 0));
        // After "Yes", closing goes through and hides the window, while the Stop button leaves it
        // open so the outcome can be read.
        QCOMPARE(w.isVisible(), !byClosing);
        QVERIFY(!s.btn_Stop->isVisible());
        const QString note = s.LabelNote->accessibleDescription();
        QVERIFY2(note.contains(QStringLiteral("Stopped in ") + stoppedIn + ". " + holds), qPrintable(note));
        const QString report = note.section(QLatin1Char('\n'), -1);
        QVERIFY2(report.startsWith(QStringLiteral("Report: ")), qPrintable(report));
        QFile file(report.mid(8));
        // Text mode: on Windows the report's lines end in CR LF.
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QVERIFY2(file.readAll().endsWith(("stopped in: " + stoppedIn + "\n").toUtf8()), qPrintable(report));

        // Nothing more goes to the device; closing now asks nothing.
        const std::size_t calls = h.link->calls.size();
        h.clock->runAll();
        QCOMPARE(h.link->calls.size(), calls);
        QCOMPARE(h.link->resets, 0);
        w.close();
        QCOMPARE(h.services.questions.size(), 2);
    }

    // Every control must exist under its object name with its caption, though all of them are
    // hidden; the handlers are called directly by the other tests.
    void maintenanceFaceIsAnEmptyYellowPanel() {
        Harness h({});
        UpdateStatusPanel& s = *h.window->statusPanel();
        MaintenancePanel& m = *h.window->maintenancePanel();
        TFUpdate& w = *h.window;
        w.show();
        QVERIFY(!w.automaticMode());
        QCOMPARE(w.size(), QSize(442, 237));
        QVERIFY(!s.isVisible());
        QVERIFY(m.isVisible());
        QCOMPARE(m.size(), QSize(441, 225));
        QCOMPARE(m.palette().color(QPalette::Window), QColor(255, 255, 0));

        // Holds labels and push buttons only, because the caption is read through one of those two
        // types; the combo box is checked on its own below.
        const QList<QPair<const char*, const char*>> controls = {
            {"Label5", "Com Port:"},          {"Button2", "Init"},
            {"Label1", "----"},               {"Label3", "----"},
            {"Button12", "Read Protection"},  {"Label9", "Label9"},
            {"BitBtn1", "Reset"},             {"Button5", "Read program memory"},
            {"Button6", "Write program memory"}, {"Button1", "Del ext memory"},
            {"Button3", "Read ext mem PG"},   {"Button7", "Write ext mem PG"},
            {"Button8", "Read ext mem Var"},  {"Button10", "Write ext mem Var"},
            {"Button9", "Read ext mem Page"}, {"Button11", "Write ext mem Page"},
            {"Button4", "Button4"},
        };
        for (const auto& [name, caption] : controls) {
            QWidget* control = m.findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY2(control, name);
            // isHidden reports the control's own hidden state, whereas isVisible would also be
            // false merely because a parent is not shown.
            QVERIFY2(control->isHidden(), name);
            const QString text = qobject_cast<QLabel*>(control) ? qobject_cast<QLabel*>(control)->text()
                                                                : qobject_cast<QPushButton*>(control)->text();
            QCOMPARE(text, QString::fromLatin1(caption));
        }
        QVERIFY(m.CB_ComPort->isHidden());
        // Editable, so a port outside the Com1 to Com10 list, such as /dev/ttyUSB1, can be
        // entered.
        QVERIFY(m.CB_ComPort->isEditable());
        QCOMPARE(m.CB_ComPort->count(), 10);
        QCOMPARE(m.CB_ComPort->itemText(0), QStringLiteral("Com1"));
        QCOMPARE(m.CB_ComPort->itemText(9), QStringLiteral("Com10"));
        QCOMPARE(m.CB_ComPort->currentText(), QStringLiteral("Com1"));
        QVERIFY(!m.Button9->isEnabled());
        QVERIFY(!m.Button11->isEnabled());
        QCOMPARE(w.exitCode(), 0);
    }

    // Init passes the combo box text to the factory and shows the result in Label1.
    void initReportsWhetherThePortOpened() {
        Harness h({});
        MaintenancePanel& m = *h.window->maintenancePanel();
        TFUpdate& w = *h.window;
        w.show();
        m.CB_ComPort->setCurrentText(QStringLiteral("/dev/ttyUSB1"));
        m.Button2Click();
        QCOMPARE(h.ports, std::vector<std::string>{"/dev/ttyUSB1"});
        // The label may change after the handler has returned, so this runs the event loop for up
        // to 3000 ms until the text matches.
        QTRY_COMPARE_WITH_TIMEOUT(m.Label1->text(), QStringLiteral("Initialized"), 3000);

        h.portOpens = false;
        m.Button2Click();
        // A second Init asks the factory again even though the port name is unchanged, which is
        // how the new portOpens value takes effect.
        QCOMPARE(h.ports.size(), 2u);
        QTRY_COMPARE_WITH_TIMEOUT(m.Label1->text(), QStringLiteral("Error in init"), 3000);
    }

    // Without Init there is no link to ask. Each handler must return quietly, with no warning or
    // dialog, and the timer must leave its line untouched.
    void commandsDoNothingBeforeInit() {
        Harness h({});
        MaintenancePanel& m = *h.window->maintenancePanel();
        m.Button5Click();
        m.BitBtn1Click();
        m.Button12Click();
        m.Timer1Timer();
        QVERIFY(h.services.warnings.isEmpty());
        QVERIFY(h.services.dialogs.isEmpty());
        QCOMPARE(m.Label3->text(), QStringLiteral("----"));
    }

    void guardedCommandsNeedTheProtectionWord() {
        Harness h({}, QStringLiteral("/opt/updater"));
        MaintenancePanel& m = *h.window->maintenancePanel();
        m.Button2Click();
        QVERIFY(h.link);

        // Refused: a warning, and no dialog.
        h.link->word = 0x11111111;
        // Button12 only shows the result of the check in Label9. It adds no warning, which is why
        // the two warnings below come from Button6 and BitBtn1 alone.
        m.Button12Click();
        QCOMPARE(m.Label9->text(), QStringLiteral("NO"));
        m.Button6Click();
        m.BitBtn1Click();
        QCOMPARE(h.services.warnings, (QStringList{"Protection", "Protection"}));
        QVERIFY(h.services.dialogs.isEmpty());
        QCOMPARE(h.link->resets, 0);

        // Accepted: reset and erase go straight to the link.
        h.link->word = 0;
        m.BitBtn1Click();
        QCOMPARE(m.Label9->text(), QStringLiteral("OK"));
        QCOMPARE(h.link->resets, 1);
        m.Button1Click();
        QCOMPARE(h.link->calls.back().operation, std::string("erase"));

        // A cancelled dialog starts nothing.
        const std::size_t calls = h.link->calls.size();
        h.services.answer.clear();
        m.Button7Click();
        // The check passed, so the command got as far as the dialog, which opens in the program
        // folder; the empty answer then ends it before the link is called.
        QCOMPARE(h.services.dialogs.back(), QStringLiteral("open /opt/updater"));
        QCOMPARE(h.link->calls.size(), calls);
        // Button12, Button6 and BitBtn1 while refused, then BitBtn1, Button1 and Button7 while
        // accepted, make 6; Init makes no query.
        QCOMPARE(h.link->queries, 6);  // one check per guarded command
    }

    // Buttons 3 and 8, and likewise 7 and 10, share an operation and differ only in the region
    // number. Reads ask where to save and writes ask what to open.
    void transfersUseTheirRegionsAndShowProgressUntilTheLinkIdles_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("region");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Button5") << "Button5" << "readProgram" << 0 << "save";
        QTest::newRow("Button6") << "Button6" << "writeProgram" << 0 << "open";
        QTest::newRow("Button3") << "Button3" << "readExternal" << 0 << "save";
        QTest::newRow("Button7") << "Button7" << "writeExternal" << 0 << "open";
        QTest::newRow("Button8") << "Button8" << "readExternal" << 1 << "save";
        QTest::newRow("Button10") << "Button10" << "writeExternal" << 1 << "open";
    }

    void transfersUseTheirRegionsAndShowProgressUntilTheLinkIdles() {
        QFETCH(QString, button);
        QFETCH(QString, operation);
        QFETCH(int, region);
        QFETCH(QString, dialog);
        QTemporaryDir dir;
        Harness h({}, dir.path());
        MaintenancePanel& m = *h.window->maintenancePanel();
        m.Button2Click();
        const QString file = dir.filePath(QStringLiteral("image.bin"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300, '\x01'));
        f.close();
        h.services.answer = file;
        // Set on the link because Init has already created it; the harness value would reach only
        // a later link.
        h.link->transferTime = 1000;
        // Builds the handler's name from the row, for example "Button5Click". invokeMethod returns
        // false if no such invokable method exists, so a misspelt row fails here.
        QVERIFY(QMetaObject::invokeMethod(&m, (button + "Click").toLatin1().constData()));

        QCOMPARE(h.services.dialogs, QStringList{dialog + " " + dir.path()});
        QCOMPARE(h.link->calls.back().operation, operation.toStdString());
        QCOMPARE(h.link->calls.back().region, region);
        QCOMPARE(QString::fromStdString(h.link->calls.back().file), file);
        if (operation.startsWith("read")) QCOMPARE(h.link->calls.back().length, 0u);  // whole region
        TFprogress* progress = m.progressWindow();
        QVERIFY(progress->isVisible());
        QCOMPARE(progress->windowTitle(), QStringLiteral("Progress"));
        QCOMPARE(progress->size(), QSize(347, 136));
        QVERIFY(progress->Timer1->isActive());

        h.link->progress = 40;
        // The progress window polls on a real timer, so the value appears only once the event loop
        // has run.
        QTRY_COMPARE(progress->ProgressBar1->value(), 40);
        h.clock->advance(1000);  // the transfer ends
        QTRY_VERIFY(!progress->isVisible());
        QVERIFY(!progress->Timer1->isActive());
        // The link is stopped once even when the transfer ends by itself, not only when the user
        // breaks it off.
        QCOMPARE(h.link->stops, 1);
    }

    // Cancel asks the link to end and lets the window close when the link is idle; closing the
    // window stops the link directly. Each way adds exactly one stop.
    void cancelStopsTheTransferAndClosingStopsItToo() {
        Harness h({});
        MaintenancePanel& m = *h.window->maintenancePanel();
        m.Button2Click();
        h.services.answer = QStringLiteral("/tmp/kelvaro-cancel-test.bin");
        h.link->transferTime = 0;
        // Keeps the transfer from ending by itself, so only the cancel or the close can finish it.
        h.link->hang();
        m.Button5Click();
        TFprogress* progress = m.progressWindow();
        QVERIFY(progress->isVisible());
        QTest::mouseClick(progress->BitBtn1, Qt::LeftButton);
        QCOMPARE(h.link->cancels, 1);
        QTRY_VERIFY(!progress->isVisible());  // the link went idle
        QCOMPARE(h.link->stops, 1);

        h.link->hang();
        m.Button3Click();
        // The pointer from the first transfer is used again: the panel reuses one progress window.
        QVERIFY(progress->isVisible());
        progress->close();
        // Checked without waiting, since closing must stop the link before close returns.
        QCOMPARE(h.link->stops, 2);
        QVERIFY(!progress->isVisible());
        QFile::remove(QStringLiteral("/tmp/kelvaro-cancel-test.bin"));
    }

    void commandsDuringATransferUseTheLastProtectionWord() {
        Harness h({});
        MaintenancePanel& m = *h.window->maintenancePanel();
        m.Button2Click();
        h.services.answer = QStringLiteral("/tmp/kelvaro-busy-test.bin");
        h.link->transferTime = 1000;  // the fake clock stands still: the read runs on
        m.Button5Click();
        QVERIFY(m.progressWindow()->isVisible());
        // This single query comes from Button5 itself, made before its transfer occupied the link.
        QCOMPARE(h.link->queries, 1);

        // The busy link starts no query; the accepted word of the last one
        // lets the commands through, and the link refuses what it cannot do.
        m.Button1Click();
        m.BitBtn1Click();
        QVERIFY(h.services.warnings.isEmpty());
        QCOMPARE(m.Label9->text(), QStringLiteral("OK"));
        QCOMPARE(h.link->queries, 1);
        // The erase was let through by the panel but not taken by the busy link, so the read is
        // still the last call; the reset is counted all the same.
        QCOMPARE(h.link->calls.back().operation, std::string("readProgram"));
        QCOMPARE(h.link->resets, 1);
        m.progressWindow()->close();
        QFile::remove(QStringLiteral("/tmp/kelvaro-busy-test.bin"));
    }

    void diagnosticLineShowsStateBlocksAndErrorFlag() {
        Harness h({});
        MaintenancePanel& m = *h.window->maintenancePanel();
        QCOMPARE(m.Timer1->interval(), 1000);
        QVERIFY(m.Timer1->isActive());
        m.Button2Click();
        h.link->transferTime = 5000;
        // Started on the link directly, past the panel's protection check. The clock is not
        // advanced, so the erase is still running when the line is read.
        h.link->startEraseExternal();
        // Called by hand so the test need not wait out the 1000 ms interval.
        m.Timer1Timer();
        QCOMPARE(m.Label3->text(), QStringLiteral("4  0  0"));
    }

    void testRequestNeedsNoProtection() {
        Harness h({});
        MaintenancePanel& m = *h.window->maintenancePanel();
        m.Button2Click();
        // A word other than the accepted one, set so that any protection check in Button4Click
        // would show up as a warning or a missing request.
        h.link->word = 0x22222222;
        m.Button4Click();
        QCOMPARE(h.link->testRequests, 1);
        QVERIFY(h.services.warnings.isEmpty());
    }
};

// Supplies main with the application object and runs the test class. The moc output is included
// below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TFUpdateTest)
#include "tfupdate_test.moc"
