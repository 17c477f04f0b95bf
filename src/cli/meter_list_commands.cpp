// kelvaro import-meters and export-meters: the network editor's meter list
// import and export without the configurator.

#include <filesystem>

#include "cli/commands.h"
#include "cli/messages.h"
#include "core/mbus/messages.h"
#include "core/mbus/meter_list.h"
#include "core/mbus/network_file.h"
#include "core/settings/communication_settings.h"
#include "core/util/atomic_file.h"
#include "core/workspace/project_files.h"
#include "core/util/path_text.h"

namespace kelvaro::cli {

namespace msg = messages;
namespace mbus = core::mbus;
namespace fs = std::filesystem;

namespace {

// DIR and FILE with the options a command allows; false after a usage error.
bool takeArguments(const char* name, std::string_view help, std::vector<std::string> args, bool allowDryRun,
                   bool& dryRun, std::vector<std::string>& positional, std::ostream& err) {
    // Options may stand anywhere among the arguments. Without allowDryRun the word "--dry-run"
    // counts as a positional, so "export-meters DIR FILE --dry-run" is refused as an unexpected
    // argument.
    for (const auto& a : args) {
        if (allowDryRun && a == "--dry-run")
            dryRun = true;
        else
            positional.push_back(a);
    }
    if (positional.size() == 2) return true;
    // Names the first argument that is missing or surplus: with nothing given it is DIR, with one
    // given it is FILE, and with three or more it is positional[2], the first one too many.
    err << "kelvaro " << name
        << (positional.size() < 2 ? std::string(msg::kMissingArgument) + (positional.empty() ? "DIR" : "FILE")
                                  : std::string(msg::kUnexpectedArgument) + positional[2])
        << '\n' << help;
    return false;
}

}  // namespace

std::optional<mbus::TMBusNetwork> wholeNetwork(const char* name, const fs::path& dir, std::ostream& err) {
    std::error_code ec;
    // The overload with an error_code returns false instead of throwing, so a path that is missing
    // or cannot be queried gets the same message as a plain file.
    if (!fs::is_directory(dir, ec)) {
        err << "kelvaro " << name << ": " << core::util::utf8FromPath(dir) << msg::kNotAFolder << '\n';
        return std::nullopt;
    }
    auto read = mbus::readNetwork(dir);
    // A read error refuses the whole network, so an import never merges into a partly read one and
    // writes that back.
    if (read.error) {
        err << "kelvaro " << name << ": " << core::util::utf8FromPath(dir) << msg::kNetworkNotWhole << '\n'
            << read.error->message << '\n';
        return std::nullopt;
    }
    // read.value is a member, which a return statement does not move by itself; without std::move
    // the network would be copied.
    return std::move(read.value);
}

// Works on the network in memory and plans the whole import first. The folder is written once, at
// the end, so each earlier return leaves it as it was.
int runImportMeters(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool dryRun = false;
    std::vector<std::string> positional;
    if (!takeArguments("import-meters", msg::kImportMetersHelp, args, true, dryRun, positional, err)) return kExitUsage;
    const fs::path dir = core::util::pathFromUtf8(positional[0]), file = core::util::pathFromUtf8(positional[1]);
    auto network = wholeNetwork("import-meters", dir, err);
    if (!network) return kExitFailure;
    auto table = mbus::readMeterList(file);
    if (!table) {
        err << "kelvaro import-meters: " << table.error().message << '\n';
        return kExitFailure;
    }
    const bool small = core::settings::mbusEditorDeviceIsSmall(core::workspace::projectFile(dir, core::workspace::kPargenXml));
    auto plan = mbus::planMeterImport(*network, *table, small);
    // Its result goes into the plan, so it has to run before the problems are listed and blocked()
    // is asked.
    mbus::checkImageSpace(plan, *network, dir);
    for (const auto& p : plan.problems) {
        std::string text(p.warning ? msg::kWarningPrefix : std::string_view{});
        text += p.message;
        out << mbus::messages::listProblem(core::util::utf8FromPath(file), p.line, p.column, text) << '\n';
    }
    // Warnings are listed above as well, but blocked() alone decides. This comes before the dry
    // run's answer, so a dry run of a blocked list fails with the same exit code as the real
    // import.
    if (plan.blocked()) {
        out << plan.errorCount() << msg::kProblemsFound << "; " << msg::kNothingWritten << '\n';
        return kExitFailure;
    }
    // Put into words now, because mergeInto takes the plan over further down.
    const std::string counts = msg::meterCounts(plan.nodes, plan.variables, plan.additions.groups.size());
    const auto space = [&] {
        if (plan.space)
            out << mbus::messages::listImageFits(plan.space->needed, plan.space->limit, plan.space->largeDevice) << '\n';
    };
    if (dryRun) {
        out << msg::kWouldAdd << counts << '\n';
        space();
        return kExitOk;
    }
    mbus::mergeInto(*network, std::move(plan));
    if (auto written = mbus::writeNetwork(*network, dir); !written) {
        err << "kelvaro import-meters: " << written.error().message << '\n';
        return kExitFailure;
    }
    out << msg::kAdded << counts << '\n';
    space();
    return kExitOk;
}

int runExportMeters(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool dryRun = false;
    std::vector<std::string> positional;
    // Export has no dry run; the flag is only there to fill the parameter.
    if (!takeArguments("export-meters", msg::kExportMetersHelp, args, false, dryRun, positional, err)) return kExitUsage;
    auto network = wholeNetwork("export-meters", core::util::pathFromUtf8(positional[0]), err);
    if (!network) return kExitFailure;
    const auto rows = mbus::meterListRows(*network);
    if (auto written = core::util::writeFileAtomic(core::util::pathFromUtf8(positional[1]), mbus::meterListCsv(*network)); !written) {
        err << "kelvaro export-meters: " << written.error().message << '\n';
        return kExitFailure;
    }
    // One row is left out of the count: 13 rows are reported as 12.
    out << msg::exportedRows(rows.size() - 1) << '\n';
    return kExitOk;
}

}  // namespace kelvaro::cli
