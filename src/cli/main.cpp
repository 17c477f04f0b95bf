/*
 * Turns the process arguments into one command and its exit code. Help, version, man page and
 * completion are answered here first; any other word goes to the table of commands, and one that
 * is not found there ends as a usage error on stderr.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "core/util/program_path.h"

namespace msg = kelvaro::cli::messages;
using namespace kelvaro::cli;

int main(int argc, char** argv) {
    kelvaro::core::util::useUtf8Console();
    const std::vector<std::string> args = kelvaro::core::util::programArguments(argc, argv);
    if (args.empty()) {
        std::cerr << usageText();
        return kExitUsage;
    }
    const std::string& command = args.front();
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << usageText();
        return kExitOk;
    }
    if (command == "--version") return runVersion(std::cout);
    // Not in the help: the package build writes the man page and the
    // completion with these.
    if (command == "--man") {
        std::cout << manPage();
        return kExitOk;
    }
    if (command == "--completion") {
        std::cout << bashCompletion();
        return kExitOk;
    }
    // No value means that no command took the word; a command's own failure code is returned as it
    // is.
    if (const auto code = runCommand(commands(), args, std::cout, std::cerr)) return *code;
    std::cerr << msg::kUnknownCommand << command << '\n' << msg::kSeeHelp << '\n';
    return kExitUsage;
}
