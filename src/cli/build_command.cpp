/*
 * Checks the single folder argument, builds the images from that folder and writes them back into
 * it. The first step that fails ends the command with a message on err, and the sizes go to out
 * only after the write has succeeded.
 */
#include <filesystem>

#include "cli/commands.h"
#include "cli/messages.h"
#include "core/images/image_builder.h"
#include "core/util/path_text.h"

namespace kelvaro::cli {

namespace msg = messages;
namespace img = core::images;

int runBuild(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "kelvaro build" << (args.empty() ? std::string(msg::kMissingArgument) + "DIR"
                                                : std::string(msg::kUnexpectedArgument) + args[1])
            << '\n' << msg::kBuildHelp;
        return kExitUsage;
    }
    const std::filesystem::path dir = core::util::pathFromUtf8(args[0]);
    std::error_code ec;
    // With the error code, a path that is missing or cannot be examined gives false instead of
    // throwing, and gets the same message.
    if (!std::filesystem::is_directory(dir, ec)) {
        err << "kelvaro build: " << core::util::utf8FromPath(dir) << msg::kNotAFolder << '\n';
        return kExitFailure;
    }
    auto images = img::buildImages(dir);
    if (!images) {
        err << "kelvaro build: " << images.error().message << '\n';
        return kExitFailure;
    }
    if (auto written = img::writeImages(dir, *images); !written) {
        err << "kelvaro build: " << written.error().message << '\n';
        return kExitFailure;
    }
    const std::int32_t size = images->deviceSize;
    // The img constants are sizes to compare with, the msg ones of the same name are texts. Any
    // other size is still a success.
    out << msg::kDeviceSize << size
        << (size == img::kLargeDevice ? msg::kLargeDevice : size == img::kSmallDevice ? msg::kSmallDevice : msg::kOtherDevice)
        << '\n'
        << "bank.bin: " << images->bank.size() << msg::kBytes << '\n'
        << "bank1_K.bin: " << images->bank1K.size() << msg::kBytes << '\n';
    return kExitOk;
}

}  // namespace kelvaro::cli
