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
#include "core/settings/pargen_elements.h"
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
    const std::string item = settings::pargen::kSelectDevice.name;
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
    return root ? images::elementOrDefault(*root, settings::pargen::kSelectDevice) : images::kLargeDevice;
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

// Every value the builder requires and cannot read, in the order it reads
// them, with the builder's own messages: the build stops at the first, and
// the check lists them all. (Texts and sizes it checks later are left to
// the builder's own refusal.)
std::vector<Error> requiredValueFaults(const util::XmlDocument* pargen, const util::XmlDocument* mbus,
                                       std::int32_t deviceSize) {
    std::vector<Error> faults;
    auto keep = [&](const auto& result) {
        if (!result) faults.push_back(result.error());
        return result.has_value();
    };
    if (mbus) {
        const std::string file(kMBusXml);
        std::size_t gi = 0;
        for (pugi::xml_node g : mbus->root().children()) {
            if (g.type() != pugi::node_element) continue;
            const std::string group = file + ": group " + std::to_string(++gi);
            for (const char* name : {"Baudrate", "Parity"}) keep(images::requiredAttribute(g, name, group));
            std::size_t ni = 0;
            for (pugi::xml_node n : g.children()) {
                if (n.type() != pugi::node_element) continue;
                const std::string node = group + ", node " + std::to_string(++ni);
                keep(images::requiredAttribute(n, "ID", node));
                std::size_t vi = 0;
                for (pugi::xml_node v : n.children()) {
                    if (v.type() != pugi::node_element) continue;
                    const std::string variable = node + ", variable " + std::to_string(++vi);
                    if (std::string_view(v.attribute("Enable").value()) != "1") continue;
                    for (const char* name : {"Type", "Fun_Field", "Dim"})
                        keep(images::requiredAttribute(v, name, variable));
                }
            }
        }
    }
    const auto root = pargen ? images::pargenRoot(*pargen) : Result<pugi::xml_node>(std::unexpected(Error{}));
    if (!root) return faults;
    namespace e = settings::pargen;
    keep(images::requiredElement(*root, e::kSerModem));
    const auto opzione = images::requiredElement(*root, e::kMbusOpzione);
    if (keep(opzione)) keep(images::readRequestTime(*root, *opzione));
    if (deviceSize != images::kSmallDevice) return faults;
    for (const auto* octets : {&e::kIpAddress, &e::kSubnetMask})
        for (const e::Element& octet : *octets) keep(images::requiredElement(*root, octet));
    const auto gateway = images::requiredElement(*root, e::kEnGat);
    if (keep(gateway) && (*gateway & 0xFF) == 1)
        for (const e::Element& octet : e::kGateway) keep(images::requiredElement(*root, octet));
    return faults;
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
    // (each reported once), else the builder's own refusal; then every other
    // value the build requires and cannot read, since the build stops at
    // the first.
    if (pargen.error) out.push_back(problemOf(*pargen.error));
    if (mbus.error) out.push_back(problemOf(*mbus.error));
    std::optional<Error> refusal;
    if (!pargen.error && !mbus.error) {
        auto images = images::buildImagesFromDocuments(pargenDoc, mbusDoc);
        if (images) {
            check.images = std::move(*images);
        } else {
            refusal = images.error();
            out.push_back(buildProblem(std::move(images.error()), mbusDoc));
        }
    }
    if (!check.images)
        for (Error& fault : requiredValueFaults(pargenDoc, mbusDoc, deviceSizeOf(pargenDoc)))
            if (!refusal || fault.message != refusal->message) out.push_back(buildProblem(std::move(fault), mbusDoc));
    checkBinFolder(projectDir, out);

    // Warnings: what builds, but not as the editors show it.
    const std::int32_t deviceSize = check.images ? check.images->deviceSize : deviceSizeOf(pargenDoc);
    if (!pargen.error && !pargenDoc)
        out.push_back({Severity::Warning, ErrorKind::NotFound, ErrorWhere{std::string(kPargenXml), 0, 0, {}},
                       messages::kNoSettingsFile});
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
