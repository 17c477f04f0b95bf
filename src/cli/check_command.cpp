#include <filesystem>

#include "cli/commands.h"
#include "cli/messages.h"
#include "core/images/image_builder.h"
#include "core/mbus/checks.h"
#include "core/mbus/network_file.h"
#include "core/settings/communication_settings.h"
#include "core/settings/settings_check.h"
#include "core/workspace/project_files.h"

namespace kelvaro::cli {

namespace msg = messages;
namespace img = core::images;
namespace fs = std::filesystem;
using core::workspace::kMBusXml;
using core::workspace::kPargenXml;

int runCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (wantsHelp(args)) {
        out << msg::kCheckHelp;
        return kExitOk;
    }
    if (args.size() != 1) {
        err << "kelvaro check" << (args.empty() ? std::string(msg::kMissingArgument) + "DIR"
                                                : std::string(msg::kUnexpectedArgument) + args[1])
            << '\n' << msg::kCheckHelp;
        return kExitUsage;
    }
    const fs::path dir(args[0]);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        err << "kelvaro check: " << dir.string() << msg::kNotAFolder << '\n';
        return kExitFailure;
    }
    std::size_t problems = 0;
    auto report = [&](const std::string& line) {
        out << line << '\n';
        ++problems;
    };

    // Communication settings, as the settings dialog loads and checks them.
    const fs::path pargen = core::workspace::projectFile(dir, kPargenXml);
    if (auto settings = core::settings::loadCommunicationSettings(pargen); !settings) {
        report(settings.error().message);
    } else {
        for (const auto& f : core::settings::allSettingsFailures(*settings))
            report(std::string(kPargenXml) + ": " + std::string(f.element) + " (" + std::string(f.control) +
                   "): " + f.message);
    }

    // The network, as its editor reads it, with the editor's rules.
    const core::mbus::NetworkReadResult network = core::mbus::readNetwork(dir);
    if (network.error) report(network.error->message);
    const bool small = core::settings::mbusEditorDeviceIsSmall(pargen);
    for (const auto& p : core::mbus::validateNetwork(network.network, small))
        report(std::string(kMBusXml) + ": " + core::mbus::formatProblem(p));

    // The images, as Update Device builds them: required values and limits,
    // and the folder they go to.
    auto images = img::buildImages(dir);
    if (!images) report(std::string(msg::kImageProblem) + images.error().message);
    const fs::path bin = dir / fs::path(core::workspace::kBinFolder);
    if (!fs::is_directory(bin, ec)) report(std::string(msg::kImageProblem) + bin.string() + std::string(msg::kNoBin));

    if (problems == 0) {
        out << msg::kNoProblems << '\n';
        if (images)
            out << msg::kImagesFit << images->bank.size() << msg::kBytes
                << (images->deviceSize == img::kLargeDevice
                        ? std::string(msg::kImagesFitOf) + std::to_string(img::kLargeDeviceRegion)
                        : std::string())
                << '\n';
        return kExitOk;
    }
    out << problems << msg::kProblemsFound << '\n';
    return kExitFailure;
}

}  // namespace kelvaro::cli
