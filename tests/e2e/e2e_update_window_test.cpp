// The updater's window on the automatic update, against kelvaro-devsim.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "devsim_process.h"
#include "link/update/command_line.h"
#include "link/update/settings.h"
#include "link/update/tarm_update_link.h"
#include "updater/services.h"
#include "updater/maintenance_panel.h"
#include "updater/tfupdate.h"
#include "updater/update_status_panel.h"

using kelvaro::test::DevsimProcess;

namespace {

// Replaces the message and file dialogs so that a run cannot block on a modal box. Messages and
// questions are recorded for the tests to check, and each question is answered yes, which is what
// lets a close in mid-run go through.
class NoServices final : public kelvaro::updater::UpdaterServices {
public:
    QStringList shown, questions;
    void warning(QWidget*, const QString& text) override { shown << text; }
    void error(QWidget*, const QString& text) override { shown << text; }
    bool question(QWidget*, const QString& text) override {
        questions << text;
        return true;
    }
    // An empty path is what a Qt file dialog gives on cancel.
    QString saveFile(QWidget*, const QString&) override { return {}; }
    QString openFile(QWidget*, const QString&) override { return {}; }
};

// Reads the palette, so it sees a colour set on the label's WindowText role.
QColor colourOf(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

}  // namespace

// Qt Test runs each private slot as a test; both build their own simulator, directory and window,
// so neither depends on the other.
class E2eUpdateWindowTest : public QObject {
    Q_OBJECT

private slots:
    void automaticUpdateEndsWithThreeGreenLines() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
        const QString firmware = dir.filePath(QStringLiteral("sim48213.sim"));
        QByteArray image(700, '\x5A');
        // The first byte differs from the 0x5A fill, so an image written one byte off would fail
        // the final memory comparison.
        image[0] = '\x01';
        {
            // The enclosing block closes both files, flushing QFile's buffers before the updater
            // can read them.
            QFile f(firmware);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(image);
            QFile b(dir.filePath(QStringLiteral("bin/bank.bin")));
            QVERIFY(b.open(QIODevice::WriteOnly));
            b.write(QByteArray(200, '\x11'));
        }
        DevsimProcess sim;
        QVERIFY(sim.started());
        const auto line = kelvaro::link::parseUpdaterCommandLine(
            {sim.port().toStdString(), "FW", "FR", "PW", "PR", firmware.toStdString(),
             dir.filePath(QStringLiteral("bin/")).toStdString()});
        NoServices services;
        kelvaro::updater::TFUpdate window(line, kelvaro::link::kDefaultProtectionWord, services,
                                          kelvaro::link::openTarmUpdateLink, dir.path());
        // The spy must exist before the window is shown, or an early signal would go unrecorded.
        QSignalSpy finished(&window, &kelvaro::updater::TFUpdate::automaticFinished);
        const kelvaro::updater::UpdateStatusPanel& status = *window.statusPanel();
        window.show();
        QVERIFY(window.automaticMode());
        QVERIFY(status.isVisible());
        QVERIFY(!window.maintenancePanel()->isVisible());

        // Runs the event loop until the signal arrives, for at most 60 seconds.
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        QCOMPARE(status.LabelInit->text(), QStringLiteral("OK"));
        QCOMPARE(status.LabelFirmware->text(), QStringLiteral("OK"));
        QCOMPARE(status.LabelProject->text(), QStringLiteral("OK"));
        for (const QLabel* label : {status.LabelInit, status.LabelFirmware, status.LabelProject}) {
            QCOMPARE(colourOf(label), QColor(0, 255, 0));
        }
        QCOMPARE(status.ProgressBar1->value(), 100);
        QCOMPARE(window.maintenancePanel()->CB_ComPort->currentText(), sim.port());
        QVERIFY(services.shown.isEmpty());
        // The window stays open with its final status; closing it ends with 0.
        QVERIFY(window.isVisible());
        window.close();
        QCOMPARE(window.exitCode(), 0);
        QVERIFY(sim.stop());
        QCOMPARE(sim.programMemory(0x004000, 700), image);
        // entryList does not descend into subdirectories, so this covers the top directory but not
        // bin.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.b79")}), QStringList());
    }

    void closingTheWindowMidwayAsksThenStopsTheRun() {
        DevsimProcess sim;
        QVERIFY(sim.started());
        QTemporaryDir dir;
        const QString firmware = dir.filePath(QStringLiteral("sim48213.sim"));
        {
            QFile f(firmware);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(128, '\x22'));
        }
        const auto line = kelvaro::link::parseUpdaterCommandLine(
            {sim.port().toStdString(), "FW", "NO", "NO", "NO", firmware.toStdString(), dir.path().toStdString()});
        NoServices services;
        // Held by pointer so that the test can destroy the window before it stops the simulator
        // and reads the report.
        auto window = std::make_unique<kelvaro::updater::TFUpdate>(
            line, kelvaro::link::kDefaultProtectionWord, services, kelvaro::link::openTarmUpdateLink, dir.path());
        window->show();
        // Polls with the event loop running, so the close below lands while the first step is
        // still waiting.
        QTRY_COMPARE_WITH_TIMEOUT(window->statusPanel()->LabelInit->text(), QStringLiteral("Waiting..."), 2000);
        // close() delivers the close event before returning, so the question has already been
        // asked and answered on the next line.
        window->close();
        QCOMPARE(services.questions.size(), 1);
        QVERIFY(!window->isVisible());
        QCOMPARE(window->exitCode(), 130);
        // Copied out now, because the sequence is reached through the window, which is destroyed
        // next.
        const QString report = QString::fromStdString(window->sequence()->reportOutcome().path);
        window.reset();  // the link's worker ends with the window
        QVERIFY(sim.stop());
        QFile file(report);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(report));
        // The leading newline requires the text to start a line of its own, after at least one
        // earlier line.
        QVERIFY(file.readAll().contains("\nstopped in: "));
    }
};

QTEST_MAIN(E2eUpdateWindowTest)
#include "e2e_update_window_test.moc"
