#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "core/util/win_text.h"
#endif

#include "cli/commands.h"
#include "cli/messages.h"
#include "core/util/program_path.h"
#include "link/update/command_line.h"

namespace msg = kelvaro::cli::messages;
using namespace kelvaro::cli;

namespace {

// The update's arguments as the updater itself reads them: on Windows its
// command line split by the updater's rules, so that a quoted folder keeps
// its trailing backslash ("C:\p\bin\"), which the system's rules would read
// as an escaped quote.
std::vector<std::string> updateArguments(std::vector<std::string> args) {
#ifdef _WIN32
    std::vector<std::string> all =
        kelvaro::link::splitWindowsCommandLine(kelvaro::core::util::utf8FromWide(GetCommandLineW()));
    // The program and the command name come first.
    if (all.size() >= 2) args.assign(all.begin() + 2, all.end());
#endif
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    kelvaro::core::util::useUtf8Console();
    std::vector<std::string> args = kelvaro::core::util::programArguments(argc, argv);
    if (args.empty()) {
        std::cerr << msg::kUsage;
        return kExitUsage;
    }
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << msg::kUsage;
        return kExitOk;
    }
    if (command == "--version") return runVersion(std::cout);
    if (command == "new") return runNew(args, std::cout, std::cerr);
    if (command == "settings") return runSettings(args, std::cout, std::cerr);
    if (command == "build") return runBuild(args, std::cout, std::cerr);
    if (command == "dump") return runDump(args, std::cout, std::cerr);
    if (command == "check") return runCheck(args, std::cout, std::cerr);
    if (command == "ports") return runPorts(args, std::cout, std::cerr);
    if (command == "import-meters") return runImportMeters(args, std::cout, std::cerr);
    if (command == "export-meters") return runExportMeters(args, std::cout, std::cerr);
    if (command == "mbus") return runMbus(args, std::cout, std::cerr);
    if (command == "update") return runUpdate(updateArguments(args), std::cout, std::cerr);
    std::cerr << msg::kUnknownCommand << command << '\n' << msg::kSeeHelp << '\n';
    return kExitUsage;
}
