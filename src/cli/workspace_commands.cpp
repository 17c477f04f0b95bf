// kelvaro --version and kelvaro new: the program's version and data folder,
// and a new project in that data folder, made as the configurator makes it.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "cli/commands.h"
#include "cli/messages.h"
#include "core/settings/communication_settings.h"
#include "core/settings/settings_check.h"
#include "core/util/path_text.h"
#include "core/util/program_path.h"
#include "core/util/version.h"
#include "core/workspace/workspace.h"

namespace kelvaro::cli {

namespace ws = core::workspace;
namespace msg = messages;

namespace {

// The program's folder is used twice: in choosing the data folder and by the workspace itself.
ws::Workspace dataWorkspace() {
    const auto program = core::util::runningProgramFolder();
    return ws::Workspace(ws::chooseDataFolder(program, ws::dataFolderEnvironment()), program);
}

}  // namespace

// Only looks the data folder up; unlike runNew it does not call startUp.
int runVersion(std::ostream& out) {
    const ws::Workspace workspace = dataWorkspace();
    out << core::util::versionLine("kelvaro") << '\n'
        << "data folder: " << core::util::utf8FromPath(workspace.dataFolder()) << " ("
        << ws::describeDataFolderKind(workspace.dataFolderKind()) << ")\n";
    return kExitOk;
}

int runNew(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << msg::kNewHelp;
        return kExitUsage;
    }
    ws::Workspace workspace = dataWorkspace();
    workspace.startUp();
    const auto created = workspace.createProject(args.front());
    if (!created.created) {
        for (const auto& m : created.messages) err << "kelvaro new: " << m << '\n';
        // A refusal may come without messages; then the general text is printed, with the system's
        // reason if there is one.
        if (created.messages.empty()) {
            err << "kelvaro new: " << msg::kNewRefused;
            if (!created.systemReason.empty()) err << ": " << created.systemReason;
            err << '\n';
        }
        return kExitFailure;
    }
    // The communication settings "Set Communication" saves when OK is pressed
    // on its defaults, so the project builds as it is. A project that cannot
    // hold them is taken back whole.
    const auto settings = core::settings::defaultCommunicationSettings();
    if (auto saved = core::settings::saveCommunicationSettings(settings, workspace.pargenXml()); !saved) {
        err << "kelvaro new: " << saved.error().message << '\n';
        std::error_code ec;
        // The error_code keeps a failed removal from throwing, and it is not looked at: the save
        // error above stays the one reported.
        std::filesystem::remove_all(workspace.projectFolder(), ec);
        return kExitFailure;
    }
    // The folder is all that goes to out, so a script can take the line as the new project's path.
    out << core::util::utf8FromPath(workspace.projectFolder()) << '\n';
    return kExitOk;
}

// With DIR alone, prints the settings; with element=value pairs, changes them first. The pairs are
// applied in memory and saved together, so one bad pair or failed check leaves the file as it was.
int runSettings(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    namespace st = core::settings;
    if (args.empty()) {
        err << "kelvaro settings" << msg::kMissingArgument << "DIR\n" << msg::kSettingsHelp;
        return kExitUsage;
    }
    const auto dir = core::util::pathFromUtf8(args.front());
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        err << "kelvaro settings: " << args.front() << msg::kNotAFolder << '\n';
        return kExitFailure;
    }
    const auto file = dir / "pargen.xml";
    auto settings = st::loadCommunicationSettings(file);
    if (!settings) {
        err << "kelvaro settings: " << settings.error().message << '\n';
        return kExitFailure;
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& pair = args[i];
        // Splits at the first '=', so "a=b=c" gives the key "a" and the value "b=c", and "a=" sets
        // an empty value. Of two pairs with the same key the later one wins.
        const auto eq = pair.find('=');
        const std::string key = pair.substr(0, eq);
        const auto field = std::find_if(st::kSettingsFields.begin(), st::kSettingsFields.end(),
                                        [&](const st::SettingsField& f) { return f.element == key; });
        // Without '=' the key is the whole word, which may well be a field's name, so the missing
        // '=' has to be tested on its own.
        if (eq == std::string::npos || field == st::kSettingsFields.end()) {
            err << "kelvaro settings" << msg::kUnexpectedArgument << pair << '\n' << msg::kSettingsHelp;
            return kExitUsage;
        }
        (*settings).*(field->member) = pair.substr(eq + 1);
    }
    // Without pairs nothing is checked or saved, so settings that would fail the checks can still
    // be shown.
    if (args.size() > 1) {
        // The checks of "Set Communication"'s OK, in its order.
        if (const auto failure = st::firstSettingsFailure(*settings)) {
            err << "kelvaro settings: " << failure->message << '\n';
            return kExitFailure;
        }
        if (auto saved = st::saveCommunicationSettings(*settings, file); !saved) {
            err << "kelvaro settings: " << saved.error().message << '\n';
            return kExitFailure;
        }
    }
    // Printed in the form the command accepts as arguments, and after a change only once the save
    // has succeeded.
    for (const auto& f : st::kSettingsFields) out << f.element << '=' << (*settings).*(f.member) << '\n';
    return kExitOk;
}

}  // namespace kelvaro::cli
