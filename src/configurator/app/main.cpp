/*
 * Starts the program: it either answers --version on the console or builds the workspace, the
 * services and the main window, then runs the event loop. The objects are locals of main handed on
 * to later ones, so the declaration order matters: each exists before its users, and destruction
 * runs in reverse. The lock also stays in scope until the loop has ended.
 */
#include <QDir>
#include <QScreen>

#include "configurator/app/application.h"
#include "configurator/app/instance_check.h"
#include "configurator/app/tfkelvaronefirmware.h"
#include "configurator/common/path_text.h"
#include "configurator/common/qt_app_services.h"
#include "configurator/common/qt_services.h"
#include "configurator/common/remembering_file_dialogs.h"
#include "core/util/path_text.h"
#include "core/util/program_path.h"
#include "core/util/version.h"
#include "core/workspace/workspace.h"

#include <iostream>
#include <string_view>

namespace {

// --version prints the version and the data folder, without a window.
bool printVersion(int argc, char** argv) {
    // The option counts only as the sole argument; with a second argument beside it the window
    // opens as usual.
    if (argc != 2 || std::string_view(argv[1]) != "--version") return false;
    namespace ws = kelvaro::core::workspace;
    // Runs before any QApplication exists, so the folder can't come from applicationDirPath(),
    // which needs one.
    const auto programFolder = kelvaro::core::util::runningProgramFolder();
    const ws::DataFolder data = ws::chooseDataFolder(programFolder, ws::dataFolderEnvironment());
    std::cout << kelvaro::core::util::versionLine("Kelvaro_Concentrator_MBus") << '\n'
              << "data folder: " << kelvaro::core::util::utf8FromPath(data.path) << " ("
              << ws::describeDataFolderKind(data.kind) << ")" << std::endl;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kelvaro::configurator;
    if (printVersion(argc, argv)) return 0;
    KelvaroApplication application(argc, argv);

    namespace ws = kelvaro::core::workspace;
    const auto programFolder = toPath(QDir::cleanPath(QCoreApplication::applicationDirPath()));
    ws::Workspace workspace(ws::chooseDataFolder(programFolder, ws::dataFolderEnvironment()), programFolder);

    QtMessageService messages;
    QtFileDialogService fileDialogs;
    RememberingFileDialogs files(fileDialogs, workspace);
    Services services{messages, files};
    SystemSerialPortService ports;
    SystemIcmpEcho echo;
    SystemProgramRunner programs;
    DesktopWebPage web;
    AppServices app{ports, echo, programs, web};
    TFKelvaroneFirmWare window(services, app, workspace);
    // The window's start-up has made the data folder: one configurator per
    // data folder holds its lock; a second one is told and may go on.
    const auto lock = ws::InstanceLock::acquire(workspace.dataFolder());
    if (!goOnBesideOtherConfigurator(messages, lock)) return 0;
    // A fixed-size window, centred on the screen.
    window.adjustSize();
    // adjustSize() has to come first, because rect() supplies the half size taken off. On a free
    // area of 1920 x 1040 at the origin, a 500 x 300 window goes to (959 - 249, 519 - 149) = (710,
    // 370).
    if (const QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return application.exec();
}
