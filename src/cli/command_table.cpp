/*
 * Holds the table of kelvaro's commands and the code that finds a name in a table, runs its
 * command and prints the command list. runCommand works on whatever table it is given, so the top
 * level and a command with subcommands can share it. It consumes the first argument and hands the
 * rest to the command's function, whose return value becomes the exit code.
 */
#include "cli/command_table.h"

#include <array>

#include "cli/commands.h"
#include "cli/messages.h"

namespace kelvaro::cli {

namespace msg = messages;

namespace {

// The fields are filled by position, so "mbus" has to pass an empty fileKinds to reach its
// subcommand table. The order here is the order of the command list, the man page and the
// completion.
constexpr std::array kCommands = {
    Command{"build", "DIR", "build bin/bank.bin and bin/bank1_K.bin of project folder DIR", msg::kBuildHelp, runBuild},
    Command{"dump", "FILE", "show a bank.bin or bank1_K.bin in readable form", msg::kDumpHelp, runDump, "bin"},
    Command{"check", "DIR", "report every problem of project folder DIR", msg::kCheckHelp, runCheck},
    Command{"ports", "", "list the serial ports, or check that one opens", msg::kPortsHelp, runPorts},
    Command{"new", "NAME", "create project NAME in the data folder, as \"New project\" does", msg::kNewHelp, runNew},
    Command{"settings", "DIR [KEY=VALUE...]", "show or set the communication settings (pargen.xml) of DIR",
            msg::kSettingsHelp, runSettings},
    Command{"import-meters", "DIR FILE", "add the meters of a list (.csv or .xls) to the network of DIR",
            msg::kImportMetersHelp, runImportMeters, "@(csv|xls)"},
    Command{"export-meters", "DIR FILE", "write the network of DIR as a meter list (.csv)", msg::kExportMetersHelp,
            runExportMeters, "csv"},
    Command{"mbus", "...", "decode a meter answer, scan an M-Bus, read a meter, verify a network", msg::kMbusHelp, runMbus, "", mbusCommands},
    Command{"update", "PORT ...", "write firmware and project into a device, as Ser_48213_Update --no-window",
            msg::kUpdateHelp, runUpdate, "sim"},
};

// The summaries of the command list start in this column, or three blanks
// after a longer name and synopsis.
constexpr std::size_t kSummaryColumn = 17;

}  // namespace

std::span<const Command> commands() { return kCommands; }

bool wantsHelp(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

// The pointer refers into the table itself and is valid only as long as the table's storage;
// kCommands lives for the whole run. Names must match exactly, and the first match is taken.
const Command* findCommand(std::span<const Command> table, std::string_view name) {
    for (const Command& c : table)
        if (c.name == name) return &c;
    return nullptr;
}

std::optional<int> runCommand(std::span<const Command> table, const std::vector<std::string>& args,
                              std::ostream& out, std::ostream& err) {
    const Command* command = args.empty() ? nullptr : findCommand(table, args.front());
    if (command == nullptr) return std::nullopt;
    // A command was found, so args has at least one element and begin() + 1 is valid.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Help asked for after a known subcommand is left to the command itself: "mbus scan --help"
    // reaches runMbus, while "mbus --help" is answered here with the help of mbus.
    const bool subcommand = command->subcommands && !rest.empty() && findCommand(command->subcommands(), rest.front());
    if (!subcommand && wantsHelp(rest)) {
        out << command->help;
        return kExitOk;
    }
    return command->run(rest, out, err);
}

std::string usageText() {
    std::string text(msg::kUsageHead);
    for (const Command& c : kCommands) {
        std::string entry = "  " + std::string(c.name);
        if (!c.synopsis.empty()) entry += " " + std::string(c.synopsis);
        // The 2 is for the two blanks in front of the name. "  build DIR" has 11 characters and
        // gets 19 - 11 = 8 blanks; "  settings DIR [KEY=VALUE...]" has 29 and gets the fixed
        // three.
        entry.append(entry.size() < kSummaryColumn + 2 ? kSummaryColumn + 2 - entry.size() : 3, ' ');
        text += entry + std::string(c.summary) + "\n";
    }
    return text + std::string(msg::kUsageTail);
}

}  // namespace kelvaro::cli
