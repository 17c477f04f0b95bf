#include "core/project/project_check.h"

#include <algorithm>
#include <system_error>

#include "core/mbus/checks.h"
#include "core/mbus/network_file.h"
#include "core/project/messages.h"
#include "core/settings/communication_settings.h"
#include "core/settings/settings_check.h"
#include "core/util/int_parse.h"
#include "core/util/path_text.h"
#include "core/util/text_format.h"
#include "core/util/xml_loader.h"
#include "core/workspace/project_files.h"

namespace kelvaro::core::project {

namespace fs = std::filesystem;
using workspace::kMBusXml;
using workspace::kPargenXml;

std::size_t ProjectCheck::count(Severity severity) const {
    return static_cast<std::size_t>(
        std::count_if(problems.begin(), problems.end(), [&](const Problem& p) { return p.severity == severity; }));
}

namespace {

// One project file as loaded: its document, or why it could not be loaded.
// A missing file is neither: every reader takes its defaults then.
struct LoadedFile {
    std::optional<util::XmlDocument> doc;
    std::optional<Error> error;
};

LoadedFile load(const fs::path& dir, std::string_view name, util::XmlProlog prolog) {
    auto doc = util::loadXml(workspace::projectFile(dir, name), name, prolog);
    if (doc) return LoadedFile{std::move(*doc), std::nullopt};
    if (doc.error().kind == ErrorKind::NotFound) return {};
    return LoadedFile{std::nullopt, std::move(doc.error())};
}

Problem problemOf(Error error, std::string prefix = {}, Severity severity = Severity::Error) {
    return Problem{severity, error.kind, std::move(error.where), std::move(prefix) + error.message};
}

// The checks of the settings dialog, each at its element.
void checkSettings(const util::XmlDocument* pargen, std::vector<Problem>& out) {
    const auto settings = pargen ? settings::readCommunicationSettings(*pargen) : settings::CommunicationSettings{};
    for (const auto& f : settings::allSettingsFailures(settings)) {
        const std::string item(f.element);
        ErrorWhere where = pargen ? pargen->whereOf(pargen->firstNode().child(item.c_str()), item)
                                  : ErrorWhere{std::string(kPargenXml), 0, 0, item};
        out.push_back({Severity::Error, ErrorKind::InvalidValue, std::move(where),
                       std::string(kPargenXml) + ": " + item + " (" + std::string(f.control) + "): " + f.message});
    }
}

Problem networkProblem(const mbus::NetworkProblem& p, Severity severity) {
    Problem problem{severity, ErrorKind::InvalidValue, ErrorWhere{std::string(kMBusXml), 0, 0, p.where},
                    std::string(kMBusXml) + ": " + mbus::formatProblem(p)};
    problem.group = p.group;
    problem.node = p.node;
    problem.variable = p.variable;
    return problem;
}

// The network as its editor reads it, with the editor's rules.
void checkNetwork(const util::XmlDocument* mbus, bool smallDevice, std::vector<Problem>& out,
                  std::optional<Error>& readError) {
    mbus::NetworkRead network;
    if (mbus) network = mbus::readNetworkDocument(*mbus);
    if (network.error) {
        readError = network.error;
        out.push_back(problemOf(*network.error));
    }
    for (const auto& p : mbus::validateNetwork(network.value, smallDevice)) out.push_back(networkProblem(p, Severity::Error));
    for (const auto& p : mbus::networkWarnings(network.value)) out.push_back(networkProblem(p, Severity::Warning));
}

// The large device keeps the network image in a region of fixed size; an
// image that nearly fills it leaves little room for more meters.
void checkImageSpace(const images::DeviceImages& built, std::vector<Problem>& out) {
    if (built.deviceSize != images::kLargeDevice) return;
    const auto warning = mbus::imageSpaceWarning(built.bank.size(), images::kLargeDeviceRegion);
    if (!warning) return;
    out.push_back({Severity::Warning, ErrorKind::InvalidValue,
                   ErrorWhere{std::string(workspace::kBinFolder), 0, 0, "bank.bin"}, messages::kImageProblem + *warning});
}

// Select_Device is read three ways: the settings dialog takes anything but
// "0" as the small device, the M-Bus editor only "1", and the build (and
// with it the choice of front-end) its integer value. Only "0" and "1" mean
// the same to all three.
void checkDeviceSize(const util::XmlDocument& pargen, std::int32_t buildSize, std::vector<Problem>& out) {
    const auto text = settings::selectDeviceText(pargen);
    if (!text) return;
    const bool dialogSmall = *text != "0";
    const bool editorSmall = *text == "1";
    const bool agree = dialogSmall == editorSmall && (buildSize == 0 || buildSize == 1) &&
                       (buildSize == 1) == editorSmall;
    if (agree) return;
    const std::string item = "Select_Device";
    out.push_back({Severity::Warning, ErrorKind::InvalidValue,
                   pargen.whereOf(pargen.firstNode().child(item.c_str()), item),
                   util::formatText(messages::kSelectDeviceReadDifferently,
                                    {*text, dialogSmall ? messages::kSmall : messages::kLarge,
                                     editorSmall ? messages::kSmall : messages::kLarge, std::to_string(buildSize)})});
}

bool sameFault(const Error& a, const Error& b) {
    return a.kind == b.kind && a.where.file == b.where.file && a.where.item == b.where.item;
}

// The folder the images go to.
void checkBinFolder(const fs::path& dir, std::vector<Problem>& out) {
    const fs::path bin = dir / fs::path(workspace::kBinFolder);
    std::error_code ec;
    const auto type = fs::status(bin, ec).type();
    if (type == fs::file_type::directory) return;
    const bool missing = type == fs::file_type::not_found;
    const std::string text = util::formatText(missing ? messages::kNoBin : messages::kBinNotAFolder,
                                              {util::utf8FromPath(bin)});
    out.push_back({Severity::Error, missing ? ErrorKind::NotFound : ErrorKind::Refused,
                   ErrorWhere{std::string(workspace::kBinFolder), 0, 0, {}}, messages::kImageProblem + text});
}

}  // namespace

ProjectCheck checkProject(const fs::path& projectDir) {
    ProjectCheck check;
    auto& out = check.problems;
    const LoadedFile pargen = load(projectDir, kPargenXml, util::XmlProlog::Kept);
    const LoadedFile mbus = load(projectDir, kMBusXml, util::XmlProlog::Skipped);
    const util::XmlDocument* pargenDoc = pargen.doc ? &*pargen.doc : nullptr;
    const util::XmlDocument* mbusDoc = mbus.doc ? &*mbus.doc : nullptr;

    if (pargen.error)
        out.push_back(problemOf(*pargen.error));
    else
        checkSettings(pargenDoc, out);
    if (!pargen.error && !pargenDoc)
        out.push_back({Severity::Warning, ErrorKind::NotFound, ErrorWhere{std::string(kPargenXml), 0, 0, {}},
                       messages::kNoSettingsFile});

    std::optional<Error> networkError = mbus.error;
    if (mbus.error) out.push_back(problemOf(*mbus.error));
    const bool editorSmall = pargenDoc && settings::selectDeviceText(*pargenDoc) == "1";
    if (!mbus.error) checkNetwork(mbusDoc, editorSmall, out, networkError);

    // A file that cannot be loaded stops the build as well; it is reported
    // once, above. So is a fault the network reader met first.
    if (!pargen.error && !mbus.error) {
        auto images = images::buildImagesFromDocuments(pargenDoc, mbusDoc);
        if (images) {
            check.images = std::move(*images);
            checkImageSpace(*check.images, out);
        } else if (!networkError || !sameFault(*networkError, images.error())) {
            out.push_back(problemOf(images.error(), messages::kImageProblem));
        }
        if (pargenDoc) {
            const auto size = check.images ? check.images->deviceSize
                                           : util::parseIntOr(settings::selectDeviceText(*pargenDoc).value_or(""), 0);
            checkDeviceSize(*pargenDoc, size, out);
        }
    }
    checkBinFolder(projectDir, out);
    return check;
}

}  // namespace kelvaro::core::project
