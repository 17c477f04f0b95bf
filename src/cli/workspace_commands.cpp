// kelvaro --version and kelvaro new: the program's version and data folder,
// and a new project in that data folder, made as the configurator makes it.
#include <iostream>

#include "cli/commands.h"
#include "cli/messages.h"
#include "core/util/path_text.h"
#include "core/util/program_path.h"
#include "core/util/version.h"
#include "core/workspace/workspace.h"

namespace kelvaro::cli {

namespace ws = core::workspace;
namespace msg = messages;

namespace {

ws::Workspace dataWorkspace() {
    const auto program = core::util::runningProgramFolder();
    return ws::Workspace(ws::chooseDataFolder(program, ws::dataFolderEnvironment()), program);
}

}  // namespace

int runVersion(std::ostream& out) {
    const ws::Workspace workspace = dataWorkspace();
    out << core::util::versionLine("kelvaro") << '\n'
        << "data folder: " << core::util::utf8FromPath(workspace.programFolder()) << " ("
        << ws::describeDataFolderKind(workspace.dataFolder().kind) << ")\n";
    return kExitOk;
}

int runNew(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (wantsHelp(args)) {
        out << msg::kNewHelp;
        return kExitOk;
    }
    if (args.size() != 1) {
        err << msg::kNewHelp;
        return kExitUsage;
    }
    ws::Workspace workspace = dataWorkspace();
    workspace.startUp();
    const auto created = workspace.createProject(args.front());
    if (!created.created) {
        for (const auto& m : created.messages) err << "kelvaro new: " << m << '\n';
        if (created.messages.empty()) err << "kelvaro new: " << msg::kNewRefused << '\n';
        return kExitFailure;
    }
    out << core::util::utf8FromPath(workspace.projectFolder()) << '\n';
    return kExitOk;
}

}  // namespace kelvaro::cli
