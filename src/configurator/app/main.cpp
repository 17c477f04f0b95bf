#include <QDir>
#include <QScreen>

#include "configurator/app/application.h"
#include "configurator/app/tfkelvaronefirmware.h"
#include "configurator/common/path_text.h"
#include "configurator/common/qt_app_services.h"
#include "configurator/common/qt_services.h"
#include "core/workspace/workspace.h"

int main(int argc, char** argv) {
    using namespace kelvaro::configurator;
    KelvaroApplication application(argc, argv);

    QtMessageService messages;
    QtFileDialogService files;
    Services services{messages, files};
    QtSerialPortService ports;
    SystemIcmpEcho echo;
    SystemProgramRunner programs;
    DesktopWebPage web;
    AppServices app{ports, echo, programs, web};

    kelvaro::core::workspace::Workspace workspace(toPath(QDir::cleanPath(QCoreApplication::applicationDirPath())));
    TFKelvaroneFirmWare window(services, app, workspace);
    // A fixed-size window, centred on the screen.
    window.adjustSize();
    if (const QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return application.exec();
}
