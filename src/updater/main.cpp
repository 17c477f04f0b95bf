// Ser_48213_Update: writes the device firmware and the project image into
// the concentrator through its serial boot loader.
//
//   Ser_48213_Update PORT FW|NO FR|NO PW|NO PR|NO FIRMWARE_FILE BIN_FOLDER [--no-window]
//
// Without arguments it opens the maintenance panel. Exit code: 0 when every
// requested stage ended "OK", 1 otherwise, 2 when nothing was asked to be
// written.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "link/command_line.h"
#include "link/update_sequence_messages.h"
#include "link/update_sequence_settings.h"
#include "link/update_sequence_tarm.h"
#include "updater/console_runner.h"
#include "updater/services.h"
#include "updater/status_printer.h"
#include "updater/tfupdate.h"

namespace {

using namespace kelvaro;

std::vector<std::string> programArguments(int argc, char** argv) {
#ifdef _WIN32
    // Windows hands over one string; split it the way the front-end quotes it.
    (void)argc;
    (void)argv;
    const std::wstring wide = GetCommandLineW();
    const QByteArray utf8 = QString::fromStdWString(wide).toUtf8();
    std::vector<std::string> arguments = link::splitWindowsCommandLine(utf8.toStdString());
    if (!arguments.empty()) {
        arguments.erase(arguments.begin());
    }
    return arguments;
#else
    return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

bool hasNoWindow(const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
        if (argument == "--no-window") return true;
    }
    return false;
}

constexpr int kExitNoUpdate = 2;
constexpr int kExitFailed = 1;

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = programArguments(argc, argv);
    const link::UpdaterCommandLine line = link::parseUpdaterCommandLine(arguments);
    const link::UpdaterMode mode = link::updaterMode(line);

    std::unique_ptr<QCoreApplication> app;
    if (hasNoWindow(arguments)) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        app = std::make_unique<QApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("Ser_48213_Update"));
    const QString programFolder = QCoreApplication::applicationDirPath();
    updater::QtUpdaterServices services;

    if (mode == link::UpdaterMode::NoUpdate) {
        std::cerr << link::messages::kNoUpdate << std::endl;
        if (!line.NoWindow) {
            services.error(nullptr, QString::fromUtf8(link::messages::kNoUpdate));
        }
        return kExitNoUpdate;
    }

    const auto protection = link::readProtectionSetting(
        QDir(programFolder).filePath(QString::fromUtf8(link::messages::kSettingsFileName)).toStdString());
    if (!protection) {
        std::cerr << protection.error().message << std::endl;
        if (!line.NoWindow) {
            services.error(nullptr, QString::fromStdString(protection.error().message));
        }
        return kExitFailed;
    }

    if (line.NoWindow) {
        return updater::runWithoutWindow(line, *protection, link::openTarmUpdateLink, std::cout,
                                         updater::stdoutIsTerminal());
    }

    updater::StatusPrinter printer(std::cout, false, false);
    updater::TFUpdate window(line, *protection, services, link::openTarmUpdateLink, programFolder);
    QObject::connect(&window, &updater::TFUpdate::statusShown,
                     [&printer](const link::StatusCodes& codes) { printer.show(codes); });
    window.show();
    app->exec();
    return window.exitCode();
}
