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
#include <filesystem>
#include <iostream>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "core/util/win_text.h"
#endif

#include "core/util/program_path.h"
#include "core/util/version.h"
#include "link/update/command_line.h"
#include "link/update/console_update.h"
#include "link/update/messages.h"
#include "link/update/status_printer.h"
#include "link/update/tarm_update_link.h"
#include "qt_text/qt_text.h"
#include "updater/messages.h"
#include "updater/services.h"
#include "updater/tfupdate.h"

namespace {

using namespace kelvaro;

// Windows hands over one string: split it the way the front-end quotes it
// (backslashes are ordinary characters, so a quoted folder may end in one),
// not by the system's rules that core::util::programArguments follows.
std::vector<std::string> updaterArguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::vector<std::string> arguments = link::splitWindowsCommandLine(core::util::utf8FromWide(GetCommandLineW()));
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
#else
    return core::util::programArguments(argc, argv);
#endif
}

// A windowed program started from cmd.exe or PowerShell has no console of
// its own: without a window, the status lines and the usage text go to the
// console of the shell that started it. Output already redirected to a file
// or a pipe stays there.
void attachParentConsole() {
#ifdef _WIN32
    const auto unset = [](DWORD which) {
        const HANDLE handle = GetStdHandle(which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE;
    };
    if (!unset(STD_OUTPUT_HANDLE) && !unset(STD_ERROR_HANDLE)) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    core::util::useUtf8Console();
    if (unset(STD_OUTPUT_HANDLE) || _fileno(stdout) < 0) std::freopen("CONOUT$", "w", stdout);
    if (unset(STD_ERROR_HANDLE) || _fileno(stderr) < 0) std::freopen("CONOUT$", "w", stderr);
    std::cout.clear();
    std::cerr.clear();
#endif
}

bool hasNoWindow(const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
        if (argument == "--no-window") return true;
    }
    return false;
}

bool asksForHelp(const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
        if (argument == "--help" || argument == "-h" || argument == "/?") return true;
    }
    return false;
}

// An option the program does not know ("--verbose"); positional arguments
// are never refused, as the front-ends pass whatever the user chose.
const std::string* unknownOption(const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
        if (argument.starts_with("--") && argument != "--no-window") return &argument;
    }
    return nullptr;
}

// A window needs a display; without one Qt would abort the program.
bool displayAvailable() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
#else
    return true;
#endif
}

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;

// Answers --help, unknown options and a missing display on the console,
// before any window exists; nothing when the program is to go on.
std::optional<int> answerWithoutWindow(const std::vector<std::string>& arguments, bool noWindow) {
    if (asksForHelp(arguments)) {
        std::cout << updater::messages::kUsage;
        return 0;
    }
    if (const std::string* option = unknownOption(arguments)) {
        std::cerr << updater::messages::kUnknownOption << *option << "\n\n" << updater::messages::kUsage;
        return kExitUsage;
    }
    if (!noWindow && !displayAvailable()) {
        std::cerr << updater::messages::kNoDisplay << std::endl;
        return kExitUsage;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = updaterArguments(argc, argv);
    if (hasNoWindow(arguments) || (!arguments.empty() && arguments.front().starts_with("--"))) attachParentConsole();
    if (arguments.size() == 1 && arguments.front() == "--version") {
        std::cout << kelvaro::core::util::versionLine("Ser_48213_Update") << std::endl;
        return 0;
    }
    const link::UpdaterCommandLine line = link::parseUpdaterCommandLine(arguments);
    const link::UpdaterMode mode = link::updaterMode(line);
    if (const auto exitCode = answerWithoutWindow(arguments, line.NoWindow)) return *exitCode;

    // Without a window the update runs as `kelvaro update` runs it.
    if (line.NoWindow) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Ser_48213_Update"));
        const auto programFolder = std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String());
        return link::runConsoleUpdate(line, std::nullopt, programFolder, std::cout, std::cerr);
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ser_48213_Update"));
    const QString programFolder = QCoreApplication::applicationDirPath();
    updater::QtUpdaterServices services;

    if (mode == link::UpdaterMode::NoUpdate) {
        std::cerr << link::messages::kNoUpdate << std::endl;
        services.error(nullptr, qText(link::messages::kNoUpdate));
        return link::kExitNoUpdate;
    }

    const auto protection = link::updaterProtectionSetting(std::filesystem::path(programFolder.toStdU16String()));
    if (!protection) {
        std::cerr << protection.error().message << std::endl;
        services.error(nullptr, qText(protection.error().message));
        return kExitFailed;
    }

    link::StatusPrinter printer(std::cout, false, false);
    updater::TFUpdate window(line, *protection, services, link::openTarmUpdateLink, programFolder);
    QObject::connect(&window, &updater::TFUpdate::statusShown,
                     [&printer](const link::StatusCodes& codes) { printer.show(codes); });
    window.show();
    app.exec();
    return window.exitCode();
}
