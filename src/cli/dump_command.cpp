#include <filesystem>
#include <optional>

#include "cli/commands.h"
#include "cli/dump_report.h"
#include "cli/messages.h"
#include "core/images/image_builder.h"
#include "core/images/image_decoder.h"
#include "core/settings/communication_settings.h"
#include "core/util/file_read.h"
#include "core/workspace/project_files.h"
#include "core/util/path_text.h"

namespace kelvaro::cli {

namespace msg = messages;
namespace img = core::images;

bool finishImagePair(const std::filesystem::path& binFolder, std::string_view command, std::ostream& err) {
    const auto pair = img::finishImagePair(binFolder);
    if (!pair) {
        err << command << ": " << pair.error().message << '\n';
        return false;
    }
    if (!pair->empty()) err << command << ": " << *pair << '\n';
    return true;
}

int runDump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> file;
    std::optional<std::string> project;
    bool small = false;
    bool json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--small") {
            small = true;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--project") {
            if (i + 1 == args.size()) {
                err << "kelvaro dump" << msg::kMissingArgument << "DIR after --project\n" << msg::kDumpHelp;
                return kExitUsage;
            }
            project = args[++i];
        } else if (!file && (a.empty() || a[0] != '-')) {
            file = a;
        } else {
            err << "kelvaro dump" << msg::kUnexpectedArgument << a << '\n' << msg::kDumpHelp;
            return kExitUsage;
        }
    }
    if (!file) {
        err << "kelvaro dump" << msg::kMissingArgument << "FILE\n" << msg::kDumpHelp;
        return kExitUsage;
    }
    if (small && project) {
        err << msg::kSmallAndProject << '\n';
        return kExitUsage;
    }
    if (project) {
        std::error_code ec;
        if (!std::filesystem::is_directory(core::util::pathFromUtf8(*project), ec)) {
            err << "kelvaro dump: " << *project << msg::kNotAFolder << '\n';
            return kExitFailure;
        }
        auto size = core::settings::imageDeviceSize(
            core::workspace::projectFile(core::util::pathFromUtf8(*project), core::workspace::kPargenXml));
        if (!size) {
            err << "kelvaro dump: " << size.error().message << '\n';
            return kExitFailure;
        }
        small = *size == img::kSmallDevice;
    }

    // A file of the pair is read only once the pair is whole.
    const std::filesystem::path path = core::util::pathFromUtf8(*file);
    if ((path.filename() == core::workspace::kBankBin || path.filename() == core::workspace::kBank1KBin) &&
        !finishImagePair(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path(), "kelvaro dump",
                         err))
        return kExitFailure;
    auto bytes = core::util::readFile(path);
    if (!bytes) {
        err << "kelvaro dump: " << bytes.error().message << '\n';
        return kExitFailure;
    }
    auto failed = [&](const core::Error& e) {
        err << "kelvaro dump: " << *file << ": " << e.message << '\n';
        return kExitFailure;
    };
    auto kind = img::detectImageKind(*bytes);
    if (!kind) return failed(kind.error());
    ReportNode report;
    if (*kind == img::ImageKind::Network) {
        // A region read from a device: the image up to the end of its title
        // block, then padding (0x00 to the end of the block, erased 0xFF).
        std::string_view bankBin = *bytes;
        std::size_t padding = 0;
        if (const auto region = img::networkImageInRegion(bankBin)) {
            bankBin = region->image;
            padding = region->padding;
        }
        auto image = img::decodeNetworkImage(bankBin, small);
        if (!image) return failed(image.error());
        report = networkReport(*file, *image, padding);
    } else {
        auto image = img::decodeParameterImage(*bytes);
        if (!image) return failed(image.error());
        report = parameterReport(*file, *image);
    }
    if (json)
        printJson(out, report);
    else
        printText(out, report);
    return kExitOk;
}

}  // namespace kelvaro::cli
