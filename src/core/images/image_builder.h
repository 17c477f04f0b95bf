#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/images/image_layout.h"
#include "core/util/error.h"

namespace kelvaro::core::util {
class XmlDocument;
}

namespace kelvaro::core::images {

// The device sizes that Select_Device of pargen.xml names. The image layouts
// test for exactly kSmallDevice; every other value builds the large layout.
inline constexpr std::int32_t kLargeDevice = 0;
inline constexpr std::int32_t kSmallDevice = 1;

// Limits the builder refuses to exceed.
inline constexpr std::size_t kLargeDeviceRegion = 16384;  // program-memory region of the large device
inline constexpr std::size_t kImageBufferSize = 100000;   // largest image of any kind
inline constexpr std::size_t kMaxTextLength = 255;        // node text and VIF text
inline constexpr std::size_t kMaxTitleLength = 254;       // title text, before its ';'

// The result of one build: what Update Device writes and which front-end it
// opens afterwards.
struct DeviceImages {
    // Select_Device of pargen.xml as an integer; 0 when the file or the
    // element is missing or its text is not a number.
    std::int32_t deviceSize = kLargeDevice;
    // bank.bin, byte for byte.
    std::string bank;
    // bank1_K.bin: 2048 bytes when deviceSize is exactly 1, else empty (the
    // file is then written with 0 bytes, so no image of another project
    // stays behind).
    std::string bank1K;
};

// Builds both images of the project in projectDir from its pargen.xml and
// M_Bus.xml, read here with the builder's own defaults. Nothing is written.
// Fails on a file that is not well-formed, a required value that is missing
// or not a number, or an image that would not fit the device; the message
// names the file and what is wrong.
Result<DeviceImages> buildImages(const std::filesystem::path& projectDir);

// The same build from documents already loaded (pargen.xml with its prolog
// kept, M_Bus.xml without); nullptr stands for a missing file.
Result<DeviceImages> buildImagesFromDocuments(const util::XmlDocument* pargen, const util::XmlDocument* mbus);

// The same build from file contents; std::nullopt stands for a missing file.
Result<DeviceImages> buildImagesFromText(std::optional<std::string_view> pargenXml,
                                         std::optional<std::string_view> mbusXml);

// The most bytes of network image a device of the given size holds: the
// large device's program-memory region, else the image buffer.
std::size_t networkImageLimit(std::int32_t deviceSize);

// What the network image of a project takes, as the build lays it out, and
// the most its device holds.
struct NetworkImageSize {
    std::size_t bytes = 0;
    std::size_t limit = 0;
    std::int32_t deviceSize = kLargeDevice;
};

// The size from documents already loaded (as buildImagesFromDocuments takes
// them), whether it fits or not; fails where the build fails for another
// reason.
Result<NetworkImageSize> networkImageSize(const util::XmlDocument* pargen, const util::XmlDocument* mbus);

// Writes bin/bank.bin and bin/bank1_K.bin of projectDir as one pair: after a
// failure both files hold what they held before, and a write killed between
// the two renames is completed by the next one (util::writeFilesAtomic). A
// missing bin folder is an error and nothing is written.
Result<void> writeImages(const std::filesystem::path& projectDir, const DeviceImages& images);

// Every reader of the bin folder's pair calls this first: it completes a
// write of bank.bin and bank1_K.bin that was cut off between its renames
// (util::finishInterruptedWrite), so that no program reads or sends two
// files from different builds. Gives what it did, in the user's words (empty
// when nothing was pending); refuses, saying what happened, when a build is
// writing the pair right now or the cut-off write cannot be completed.
Result<std::string> finishImagePair(const std::filesystem::path& binFolder);

}  // namespace kelvaro::core::images
