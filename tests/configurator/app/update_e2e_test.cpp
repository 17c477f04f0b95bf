// The serial front-end against the real updater and kelvaro-devsim: the
// pseudo-terminal path typed into the port field reaches the simulator, and
// an update started from the options page ends with both images in the
// simulated device.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "configurator/common/background_work.h"
#include "configurator/common/path_text.h"
#include "configurator/common/qt_app_services.h"
#include "configurator/update/tfbootser.h"
#include "core/workspace/workspace.h"
#include "devsim_process.h"
#include "fakes.h"

using namespace kelvaro::configurator;
using namespace kelvaro::configurator::testing;
using kelvaro::core::workspace::Workspace;
using kelvaro::test::builtProgram;
using kelvaro::test::DevsimProcess;

namespace {

constexpr std::uint32_t kFirmwareAddress = 0x004000;
constexpr std::uint32_t kProjectAddress = 0x024000;

QByteArray pattern(int size, int seed) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed * 7 + i / 256) & 0xFF);
    return bytes;
}

// The image as the device holds it: padded with zeros to whole blocks.
QByteArray padded(const QByteArray& image) {
    return image + QByteArray((128 - image.size() % 128) % 128, '\0');
}

}  // namespace

class UpdateE2eTest : public QObject {
    Q_OBJECT
private slots:
    void typedPseudoTerminalUpdatesTheSimulatedDevice();
};

void UpdateE2eTest::typedPseudoTerminalUpdatesTheSimulatedDevice() {
    // A program folder with the project, the firmware file and, in the
    // updater's place, a script that runs the real updater without its
    // window (which would otherwise wait for a user to close it).
    QTemporaryDir dir;
    Workspace workspace{toPath(dir.path())};
    workspace.startUp();
    QVERIFY(workspace.createProject("Plant1").created);
    const QByteArray firmware = pattern(1000, 1);
    const QByteArray bank = pattern(300, 2);
    writeText(dir.filePath("MASTER/sim48213.sim"), firmware);
    writeText(dir.filePath("PROJECTS/Plant1/bin/bank.bin"), bank);
    const QString log = dir.filePath("updater.log");
    const QString updater = dir.filePath("Ser_48213_Update");
    writeText(updater, "#!/bin/sh\nexec '" + builtProgram("Ser_48213_Update").toUtf8() + "' \"$@\" --no-window >'" +
                           log.toUtf8() + "' 2>&1\n");
    QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    DevsimProcess sim;
    QVERIFY2(sim.started(), qPrintable(sim.errors()));

    RecordingMessages messages;
    FakeFiles files;
    Services services{messages, files};
    SystemSerialPortService ports;
    FakeEcho echo;
    SystemProgramRunner runner;
    RecordingWeb web;
    AppServices app{ports, echo, runner, web};
    TFBootSer dialog(services, app, workspace);
    dialog.show();

    // The user types the path kelvaro-devsim printed.
    auto* com = child<QComboBox>(&dialog, "CB_Com");
    com->lineEdit()->clear();
    com->lineEdit()->setFocus();
    QTest::keyClicks(com->lineEdit(), sim.port());
    click(&dialog, "LbButton1");
    QCOMPARE(child<QLabel>(&dialog, "LConnect")->text(), QStringLiteral("Port open"));
    QCOMPARE(workspace.lastSerialPort(), utf8Text(sim.port()));
    click(&dialog, "LbButton2");
    QVERIFY(dialog.optionsShown());

    click(&dialog, "LbButton4");
    QTRY_VERIFY_WITH_TIMEOUT(!isWaiting(&dialog), 120000);
    const QString output = QString::fromUtf8(readAll(log));
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(child<QLabel>(&dialog, "LResult")->text(), QStringLiteral("Update completed"));
    QVERIFY2(output.contains("FIRMWARE : OK") && output.contains("PROJECT : OK"), qPrintable(output));

    QVERIFY2(sim.stop(), qPrintable(sim.errors()));
    QCOMPARE(sim.programMemory(kFirmwareAddress, 1024), padded(firmware));
    QCOMPARE(sim.programMemory(kProjectAddress, 384), padded(bank));
}

QTEST_MAIN(UpdateE2eTest)
#include "update_e2e_test.moc"
