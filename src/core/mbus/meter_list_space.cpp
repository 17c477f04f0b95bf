// What a meter list does to the device image: the network with the list
// merged is measured by the image builder itself, so the import and the
// build cannot disagree about what fits.

#include "core/images/image_builder.h"
#include "core/mbus/messages.h"
#include "core/mbus/meter_list.h"
#include "core/mbus/network_file.h"
#include "core/util/xml_loader.h"
#include "core/workspace/project_files.h"

namespace kelvaro::core::mbus {

namespace {

Result<images::NetworkImageSize> imageSize(const util::XmlDocument* pargen, const TMBusNetwork& network) {
    auto mbus = util::loadXmlText(serializeNetwork(network), workspace::kMBusXml);
    if (!mbus) return std::unexpected(std::move(mbus.error()));
    return images::networkImageSize(pargen, &*mbus);
}

}  // namespace

void checkImageSpace(MeterListPlan& plan, const TMBusNetwork& network, const std::filesystem::path& projectDir) {
    plan.space.reset();
    auto pargen = util::loadXml(workspace::projectFile(projectDir, workspace::kPargenXml), workspace::kPargenXml,
                                util::XmlProlog::Kept);
    if (!pargen && pargen.error().kind != ErrorKind::NotFound) {
        plan.problems.insert(plan.problems.begin(), MeterListProblem{0, {}, std::string(messages::kListImageUnknown) + pargen.error().message, true});
        return;
    }
    const util::XmlDocument* settings = pargen ? &*pargen : nullptr;

    TMBusNetwork merged = network.clone();
    MeterListPlan copy;
    copy.additions = plan.additions.clone();
    copy.title = plan.title;
    mergeInto(merged, std::move(copy));
    auto after = imageSize(settings, merged);
    if (!after) {
        // A project that does not build without the list either is not the
        // list's fault: said, but not held against it.
        const bool before = imageSize(settings, network).has_value();
        plan.problems.insert(plan.problems.begin(), MeterListProblem{0, {}, before ? after.error().message
                                               : std::string(messages::kListImageUnknown) + after.error().message,
                                 !before});
        return;
    }
    const bool large = after->deviceSize == images::kLargeDevice;
    plan.space = ImageSpace{after->bytes, after->limit, large};
    if (after->bytes > after->limit)
        plan.problems.insert(plan.problems.begin(), MeterListProblem{0, {}, messages::listImageTooLarge(after->bytes, after->limit, large)});
}

}  // namespace kelvaro::core::mbus
