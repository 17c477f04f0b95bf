#include "core/project/project_check.h"

#include <algorithm>
#include <system_error>

#include <pugixml.hpp>

#include "core/mbus/checks.h"
#include "core/mbus/network_file.h"
#include "core/project/device_warnings.h"
#include "core/project/messages.h"
#include "core/images/image_xml.h"
#include "core/settings/communication_settings.h"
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

// Select_Device as the builder reads it.
std::int32_t deviceSizeOf(const util::XmlDocument* pargen) {
    if (!pargen) return images::kLargeDevice;
    const auto root = images::pargenRoot(*pargen);
    return root ? images::optionalInt(root->child("Select_Device"), images::kLargeDevice) : images::kLargeDevice;
}

// The element that a place of the builder names ("group 1, node 2,
// variable 3": elements counted by position from 1), with the positions
// (from 0) of its group, node and variable.
struct Place {
    pugi::xml_node element;
    std::vector<std::size_t> positions;
};

Place placeOf(const pugi::xml_node& root, std::string_view item) {
    Place place{root, {}};
    for (std::string_view kind : {"group ", "node ", "variable "}) {
        if (!item.starts_with(kind)) break;
        item.remove_prefix(kind.size());
        const std::size_t end = std::min(item.find_first_of(", "), item.size());
        const auto position = util::parseInt(item.substr(0, end));
        item.remove_prefix(std::min(end + 2, item.size()));
        if (!position || *position < 1) return {};
        std::int32_t seen = 0;
        pugi::xml_node child;
        for (pugi::xml_node c : place.element.children())
            if (c.type() == pugi::node_element && ++seen == *position) {
                child = c;
                break;
            }
        if (!child) return {};
        place.element = child;
        place.positions.push_back(static_cast<std::size_t>(*position - 1));
    }
    return place;
}

// The builder's refusal. One that names its file begins with it; a value of
// M_Bus.xml is named with the line of its element and its place in the
// network, so that the configurator can open the editor there.
Problem buildProblem(Error error, const util::XmlDocument* mbus) {
    const bool named = !error.where.file.empty();
    std::vector<std::size_t> positions;
    if (mbus && error.where.file == kMBusXml && error.where.line == 0 && !error.where.item.empty()) {
        const Place place = placeOf(mbus->root(), error.where.item);
        if (place.element && !place.positions.empty()) {
            const ErrorWhere at = mbus->whereOf(place.element);
            error.where.line = at.line;
            error.where.column = at.column;
            positions = place.positions;
        }
    }
    Problem problem = problemOf(std::move(error), named ? std::string() : messages::kImageProblem);
    if (positions.size() > 0) problem.group = positions[0];
    if (positions.size() > 1) problem.node = positions[1];
    if (positions.size() > 2) problem.variable = positions[2];
    return problem;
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

    // Errors: exactly what stops the build. A file that cannot be loaded
    // (each reported once), else the builder's own refusal.
    if (pargen.error) out.push_back(problemOf(*pargen.error));
    if (mbus.error) out.push_back(problemOf(*mbus.error));
    if (!pargen.error && !mbus.error) {
        auto images = images::buildImagesFromDocuments(pargenDoc, mbusDoc);
        if (images)
            check.images = std::move(*images);
        else
            out.push_back(buildProblem(std::move(images.error()), mbusDoc));
    }
    checkBinFolder(projectDir, out);

    // Warnings: what builds, but not as the editors show it.
    const std::int32_t deviceSize = check.images ? check.images->deviceSize : deviceSizeOf(pargenDoc);
    if (pargenDoc) {
        for (auto& w : settingsWarnings(*pargenDoc, deviceSize)) out.push_back(std::move(w));
        checkDeviceSize(*pargenDoc, deviceSize, out);
    }
    if (mbusDoc)
        for (auto& w : networkWarnings(*mbusDoc, deviceSize)) out.push_back(std::move(w));
    if (check.images) checkImageSpace(*check.images, out);
    return check;
}

}  // namespace kelvaro::core::project
