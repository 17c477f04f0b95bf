#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/messages.h"
#include "core/util/program_path.h"

namespace msg = kelvaro::cli::messages;
using namespace kelvaro::cli;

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
    std::cerr << msg::kUnknownCommand << command << '\n' << msg::kSeeHelp << '\n';
    return kExitUsage;
}
