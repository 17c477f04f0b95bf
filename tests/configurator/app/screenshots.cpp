// Renders every window of the configurator into PNG files, for the README
// and for looking at the layout. Run under a display (xvfb-run) with the
// output folder as argument; not a test.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include "configurator/app/project_check_dialog.h"
#include "configurator/app/tfabout.h"
#include "configurator/app/tfkelvaronefirmware.h"
#include "configurator/app/tfsaveproj.h"
#include "configurator/common/background_work.h"
#include "configurator/common/folder_browser.h"
#include "configurator/common/path_text.h"
#include "configurator/settings_dialog/tfpargen.h"
#include "configurator/update/tfbootser.h"
#include "configurator/update/tfboottcp.h"
#include "core/project/project_check.h"
#include "core/workspace/workspace.h"
#include "fakes.h"

using namespace kelvaro::configurator;
using namespace kelvaro::configurator::testing;

namespace {

// Builds a throwaway data folder with small projects, puts fakes behind the main window's
// services, then opens the windows one after another and saves a PNG of each. Windows needing no
// interaction go through shoot, which shows one, lets events run for 200 ms so that it is laid out
// and painted, grabs it and hides it again. The update dialogs and the folder browser are driven
// by hand, because they must stay open between steps. Later pictures build on the main window and
// workspace set up first.
void shoot(QWidget* window, const QString& file) {
    window->show();
    QTest::qWait(200);
    window->grab().save(file);
    window->hide();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());

    QTemporaryDir dir;
    QDir(dir.path()).mkpath("PROJECTS/Plant1/bin");
    QDir(dir.path()).mkpath("MASTER");
    writeText(dir.filePath("MASTER/sim48213.sim"), QByteArray(20000, '\x5A'));
    writeText(dir.filePath("PROJECTS/Plant1/bin/bank.bin"), QByteArray(242, '\0'));
    QDir(dir.path()).mkpath("PROJECTS/Site/Plant2");
    // The fakes are declared before the window that is given them. Locals are destroyed in reverse
    // order, so they outlive it.
    RecordingMessages messages;
    FakeFiles files;
    Services services{messages, files};
    FakePorts ports;
    ports.ports = {{"ttyS0", "/dev/ttyS0"}, {"ttyUSB0", "/dev/ttyUSB0", "FT232R USB UART"}};
    // /dev/pts/3 can be opened but is not among the listed ports, which is why the serial dialog
    // below gets it as typed text.
    ports.openable = {"/dev/ttyS0", "/dev/pts/3"};
    FakeEcho echo;
    RecordingRunner runner;
    RecordingWeb web;
    AppServices app{ports, echo, runner, web};
    kelvaro::core::workspace::Workspace workspace(toPath(dir.path()));
    {
        // The block ends the QFile, whose destructor flushes and closes it, so the settings are on
        // disk before the main window is built.
        QFile ini(dir.filePath("Kelvaro_ConcentratorMBus.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[lastproj]\nprojectname=\\Plant1\n[Settings]\nIP_ADDRESS=127.0.0.1\n");
    }

    TFKelvaroneFirmWare window(services, app, workspace);
    shoot(&window, out.filePath("configurator_main.png"));
    // shoot has hidden the main window; it is shown again to stay up behind the dialogs.
    window.show();

    shoot(window.newProjectDialog(), out.filePath("configurator_new_project.png"));
    shoot(window.aboutDialog(), out.filePath("configurator_about.png"));

    TFpargen* settings = window.settingsDialog();
    settings->FormShow(workspace.pargenXml());
    shoot(settings, out.filePath("settings_large.png"));
    // The same dialog is pictured twice, with another device chosen in between while it is hidden.
    settings->findChild<QComboBox*>("CB_Select_Device")->setCurrentIndex(1);
    shoot(settings, out.filePath("settings_small.png"));

    // The serial front-end as a user meets it against kelvaro-devsim: the
    // simulator's path typed in and tested, then the options after a run.
    TFBootSer* ser = window.serialUpdateDialog();
    ser->show();
    ser->findChild<QComboBox*>("CB_Com")->setEditText("/dev/pts/3");
    ser->LbButton1Click();
    QTest::qWait(200);
    ser->grab().save(out.filePath("configurator_serial_steps.png"));
    ser->LbButton2Click();
    ser->LbButton4Click();
    while (isWaiting(ser)) QTest::qWait(20);
    QTest::qWait(200);
    ser->grab().save(out.filePath("configurator_serial_options.png"));
    // The optional second argument is in milliseconds and holds the serial dialog open; text that
    // is no number counts as 0.
    if (argc > 2) QTest::qWait(std::atoi(argv[2]));  // time to capture the screen
    ser->hide();

    TFBootTCP* tcp = window.ethernetUpdateDialog();
    tcp->show();
    tcp->LbButton1Click();
    QTest::qWait(200);
    tcp->grab().save(out.filePath("configurator_ethernet_address.png"));
    tcp->hide();

    // Check project on a network with long descriptions, at the size it
    // opens with.
    QDir(dir.path()).mkpath("PROJECTS/Checked/bin");
    // Hour 24 is just past the last valid hour, 23, so the settings add a row of their own to the
    // check.
    writeText(dir.filePath("PROJECTS/Checked/pargen.xml"),
              "<Par_Gen><Select_Device>2</Select_Device><Ser_Modem>0</Ser_Modem><MBUS_Opzione>0</MBUS_Opzione>"
              "<ED_Hour>24</ED_Hour></Par_Gen>");
    // Two nodes share ID 7 and a third has ID 300, with descriptions long enough to make the rows
    // wrap.
    writeText(dir.filePath("PROJECTS/Checked/M_Bus.xml"),
              "<M-Bus_Network Title=\"Via Roma 12\"><Group Baudrate=\"3\" Parity=\"1\">"
              "<Nodo ID=\"7\" Descrizione=\"Heat meter flat 7, third floor east, behind the kitchen cabinet\"/>"
              "<Nodo ID=\"7\" Descrizione=\"Heat meter flat 8, third floor west, in the hall cupboard\"/>"
              "<Nodo ID=\"300\" Type_ID=\"3\" Descrizione=\"Water meter cellar\"><Variabile Enable=\"1\" "
              "Desc=\"Volume\" Type=\"0\" Fun_Field=\"0\"/></Nodo></Group></M-Bus_Network>");
    // A child of the window, yet on the stack: being declared later, it is destroyed first and
    // leaves its parent, which would otherwise delete it.
    ProjectCheckDialog check(&window);
    check.showCheck(kelvaro::core::project::checkProject(toPath(dir.filePath("PROJECTS/Checked"))));
    shoot(&check, out.filePath("project_check.png"));

    FolderBrowser browser("Select directory of project", dir.filePath("PROJECTS"), dir.filePath("PROJECTS/Site/Plant2"),
                          &window);
    browser.show();
    QTest::qWait(500);
    // Selected once the browser is on screen; the wait after it lets the selection be drawn before
    // the grab.
    browser.selectFolder(dir.filePath("PROJECTS/Site/Plant2"));
    QTest::qWait(200);
    browser.grab().save(out.filePath("configurator_folder_browser.png"));
    browser.hide();
    window.hide();
    // The application's exec is not called: the waits above have run the events, and the program
    // ends after the last picture.
    return 0;
}
