// kelvaro update: the serial update for scripts, on the console. It runs the
// updater's own windowless update (the same sequence, status and progress
// lines, report and exit codes), so a batch file or a shell gets the outcome
// as the exit code.
#ifdef _WIN32
#include <windows.h>

#include "core/util/win_text.h"
#endif

#include "cli/commands.h"
#include "cli/messages.h"
#include "core/util/program_path.h"
#include "link/update/command_line.h"
#include "link/update/console_update.h"
#include "link/update/settings.h"

namespace kelvaro::cli {

namespace msg = messages;

namespace {

// PORT FW|NO FR|NO PW|NO PR|NO FIRMWARE_FILE BIN_FOLDER, then WORD.
constexpr std::size_t kUpdaterArguments = 7;

// The update's arguments as the updater itself reads them: on Windows its
// command line split by the updater's rules, so that a quoted folder keeps
// its trailing backslash ("C:\p\bin\"), which the system's rules would read
// as an escaped quote.
std::vector<std::string> updateArguments(std::vector<std::string> args) {
#ifdef _WIN32
    std::vector<std::string> all = link::splitWindowsCommandLine(core::util::utf8FromWide(GetCommandLineW()));
    // The program and the command name come first.
    if (all.size() >= 2) args.assign(all.begin() + 2, all.end());
#endif
    return args;
}

}  // namespace

int runUpdate(const std::vector<std::string>& typed, std::ostream& out, std::ostream& err) {
    const std::vector<std::string> args = updateArguments(typed);
    for (const std::string& a : args) {
        if (a.starts_with("--")) {
            err << "kelvaro update: unknown option " << a << "\n\n" << msg::kUpdateHelp;
            return kExitUsage;
        }
    }
    if (args.size() < kUpdaterArguments) {
        err << "kelvaro update" << msg::kMissingArgument << msg::kUpdateArguments[args.size()] << '\n'
            << msg::kUpdateHelp;
        return kExitUsage;
    }
    if (args.size() > kUpdaterArguments + 1) {
        err << "kelvaro update" << msg::kUnexpectedArgument << args[kUpdaterArguments + 1] << '\n'
            << msg::kUpdateHelp;
        return kExitUsage;
    }
    std::optional<std::uint32_t> protection;
    if (args.size() == kUpdaterArguments + 1) {
        protection = link::parseProtectionWord(args.back());
        if (!protection) {
            err << msg::kBadWord << args.back() << '\n';
            return kExitUsage;
        }
    }
    const std::vector<std::string> updaterArgs(args.begin(), args.begin() + kUpdaterArguments);
    return link::runConsoleUpdate(link::parseUpdaterCommandLine(updaterArgs), protection,
                                  core::util::runningProgramFolder(), out, err);
}

}  // namespace kelvaro::cli
