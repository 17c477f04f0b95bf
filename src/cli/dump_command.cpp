/*
 * Decodes a device image from a file and prints it as text or JSON. runDump settles the arguments,
 * takes the device size from --small or from a project's settings, and has the image pair
 * completed before it reads one of its files. imageReport then picks the decoder by the kind of
 * image and returns a report tree. The whole tree is built before anything is printed, so a
 * failure leaves its message on err and nothing on out. finishImagePair also serves the check
 * command.
 */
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
    // Success can still carry a message, for a write that was completed. It goes to err so that a
    // JSON report on out stays parseable.
    if (!pair->empty()) err << command << ": " << *pair << '\n';
    return true;
}

namespace {

// small is set by --small or, when a project is given, later by runDump from that project's
// settings. The parser refuses the two together, so one never overrides the other.
struct DumpArgs {
    std::string file;
    std::optional<std::string> project;
    bool small = false;
    bool json = false;
};

// The arguments, or nothing when they are wrong (said on err).
std::optional<DumpArgs> parseDumpArgs(const std::vector<std::string>& args, std::ostream& err) {
    DumpArgs d;
    // Kept apart from d.file because an empty argument is accepted as the file name, so an empty
    // d.file does not show whether one was given.
    bool haveFile = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--small") {
            d.small = true;
        } else if (a == "--json") {
            d.json = true;
        } else if (a == "--project") {
            // Tested before the index moves on, since args[++i] would otherwise read past the end.
            // The next argument is taken as the folder whatever it looks like, even if it starts
            // with a hyphen.
            if (i + 1 == args.size()) {
                err << "kelvaro dump" << msg::kMissingArgument << "DIR after --project\n" << msg::kDumpHelp;
                return std::nullopt;
            }
            d.project = args[++i];
        } else if (!haveFile && (a.empty() || a[0] != '-')) {
            d.file = a;
            haveFile = true;
        } else {
            err << "kelvaro dump" << msg::kUnexpectedArgument << a << '\n' << msg::kDumpHelp;
            return std::nullopt;
        }
    }
    if (!haveFile) {
        err << "kelvaro dump" << msg::kMissingArgument << "FILE\n" << msg::kDumpHelp;
        return std::nullopt;
    }
    if (d.small && d.project) {
        err << msg::kSmallAndProject << '\n';
        return std::nullopt;
    }
    return d;
}

// Whether the project folder's settings name the small device.
core::Result<bool> projectIsSmall(const std::string& project) {
    std::error_code ec;
    // Checked separately so that a wrong folder is reported as such, and not as a problem with the
    // settings file in it.
    if (!std::filesystem::is_directory(core::util::pathFromUtf8(project), ec))
        return core::fail(core::ErrorKind::NotFound, project + std::string(msg::kNotAFolder));
    auto size = core::settings::imageDeviceSize(
        core::workspace::projectFile(core::util::pathFromUtf8(project), core::workspace::kPargenXml));
    if (!size) return std::unexpected(size.error());
    // Any size other than kSmallDevice gives false, and the image is then decoded with the large
    // layout.
    return *size == img::kSmallDevice;
}

// The image decoded into the report's tree: a network image (possibly a
// region read back from a device) or a parameter image, told by its first word.
core::Result<ReportNode> imageReport(const std::string& file, std::string_view bytes, bool small) {
    auto kind = img::detectImageKind(bytes);
    if (!kind) return std::unexpected(kind.error());
    // Parameter images are decoded without the device size, so --small and --project do not change
    // their report.
    if (*kind != img::ImageKind::Network) {
        auto image = img::decodeParameterImage(bytes);
        if (!image) return std::unexpected(image.error());
        return parameterReport(file, *image);
    }
    // A region read from a device: the image up to the end of its title
    // block, then padding (0x00 to the end of the block, erased 0xFF).
    std::size_t padding = 0;
    // When no region is recognised, bytes stays as it was read and padding stays 0, which
    // networkReport takes as nothing to mention.
    if (const auto region = img::networkImageInRegion(bytes)) {
        bytes = region->image;
        padding = region->padding;
    }
    auto image = img::decodeNetworkImage(bytes, small);
    if (!image) return std::unexpected(image.error());
    return networkReport(file, *image, padding);
}

}  // namespace

int runDump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    auto d = parseDumpArgs(args, err);
    if (!d) return kExitUsage;
    if (d->project) {
        // The settings are read before the image, so a project whose device size cannot be
        // determined ends the command instead of having the image decoded with a guessed layout.
        const auto small = projectIsSmall(*d->project);
        if (!small) {
            err << "kelvaro dump: " << small.error().message << '\n';
            return kExitFailure;
        }
        d->small = *small;
    }
    // A file of the pair is read only once the pair is whole.
    const std::filesystem::path path = core::util::pathFromUtf8(d->file);
    // Only the file name decides, so a copy under another name is read without touching its
    // folder. A bare "bank.bin" has an empty parent path, which is replaced by "." so that the
    // current folder is searched for the pair.
    if ((path.filename() == core::workspace::kBankBin || path.filename() == core::workspace::kBank1KBin) &&
        !finishImagePair(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path(), "kelvaro dump",
                         err))
        return kExitFailure;
    auto bytes = core::util::readFile(path);
    if (!bytes) {
        err << "kelvaro dump: " << bytes.error().message << '\n';
        return kExitFailure;
    }
    const auto report = imageReport(d->file, *bytes, d->small);
    if (!report) {
        err << "kelvaro dump: " << d->file << ": " << report.error().message << '\n';
        return kExitFailure;
    }
    if (d->json)
        printJson(out, *report);
    else
        printText(out, *report);
    return kExitOk;
}

}  // namespace kelvaro::cli
