#pragma once

// The commands of kelvaro, in one table: dispatch, 'kelvaro --help',
// 'kelvaro COMMAND --help', the man page and the bash completion are all
// made from it, so a command added here is documented and completed
// everywhere at once.

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::cli {

// Each command takes the arguments after its name.
using RunCommand = int (*)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

struct Command {
    std::string_view name;
    // Its arguments in the command list of 'kelvaro --help' ("DIR", "PORT ...").
    std::string_view synopsis;
    // Its line in that list.
    std::string_view summary;
    // 'kelvaro NAME --help': "Usage: kelvaro NAME ..." lines, a blank line,
    // then the description. The man page and the completion read the usage
    // lines, so every argument and option is named there.
    std::string_view help;
    RunCommand run;
    // What the completion offers for a FILE argument: a bash extended glob of
    // file name endings ("bin", "@(csv|xls)"); empty for any file.
    std::string_view fileKinds = {};
    // The command's own subcommands (kelvaro mbus SUB), if it has any.
    std::span<const Command> (*subcommands)() = nullptr;
};

// kelvaro's commands, in the order 'kelvaro --help' lists them.
std::span<const Command> commands();
// kelvaro mbus SUB.
std::span<const Command> mbusCommands();

const Command* findCommand(std::span<const Command> table, std::string_view name);

// Runs the command of `table` that args[0] names with the arguments after
// it, or prints its help when they ask for it (exit code 0). Nothing when no
// command has that name.
std::optional<int> runCommand(std::span<const Command> table, const std::vector<std::string>& args,
                              std::ostream& out, std::ostream& err);

// 'kelvaro --help'.
std::string usageText();

// The man page kelvaro(1) and the bash completion, made from the tables
// (kelvaro --man, kelvaro --completion; the package build writes them).
std::string manPage();
std::string bashCompletion();

}  // namespace kelvaro::cli
