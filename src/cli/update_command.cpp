// kelvaro update: the serial update for scripts, on the console. It runs the
// updater's own windowless update (the same sequence, status and progress
// lines, report and exit codes), so a batch file or a shell gets the outcome
// as the exit code.
#include <QCoreApplication>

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

}  // namespace

int runUpdate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (wantsHelp(args)) {
        out << msg::kUpdateHelp;
        return kExitOk;
    }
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
    int argc = 1;
    char name[] = "kelvaro";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    return link::runConsoleUpdate(link::parseUpdaterCommandLine(updaterArgs), protection,
                                  core::util::runningProgramFolder(), out, err);
}

}  // namespace kelvaro::cli
