// Feeds the two project file readers, the image build and the gateway table
// readers with the same fuzzed pair of documents, all through the one XML
// loader. The input is split at the first NUL byte: before it pargen.xml,
// after it M_Bus.xml (no NUL: M_Bus.xml is missing). The second document is
// also every gateway table file of a scratch project folder.
//
// Beyond "no crash", it checks what must hold whatever the input:
//  - a network that was read writes back to a document that reads back to
//    the same bytes;
//  - an image that was built decodes again, and its parameter image's
//    checksum holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include <unistd.h>

#include "core/images/image_builder.h"
#include "core/images/image_decoder.h"
#include "core/mbus/network_file.h"
#include "core/gateway/emcydef.h"
#include "core/gateway/emcyword.h"
#include "core/gateway/rpdodef.h"
#include "core/gateway/sdopdo.h"
#include "core/settings/communication_settings.h"
#include "core/util/atomic_file.h"

namespace fs = std::filesystem;
namespace gw = kelvaro::core::gateway;
namespace img = kelvaro::core::images;
namespace mbus = kelvaro::core::mbus;
namespace settings = kelvaro::core::settings;

namespace {

// The gateway tables are read from files: one scratch folder per process.
void readGatewayTables(std::string_view table) {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("kelvaro_fuzz_gateway_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    for (std::string_view name : {gw::kEmcyTable, gw::kWordTable, gw::kRpdoTable, gw::kStorePdoTable, gw::kSdoTable})
        if (!kelvaro::core::util::writeFileAtomic(gw::tableFile(dir, name), table)) std::abort();
    (void)gw::readEmcy(dir);
    (void)gw::readWords(dir);
    (void)gw::readRpdo(dir);
    (void)gw::openStorePdo(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view pargen = input.substr(0, split);
    const std::optional<std::string_view> network =
        split == std::string_view::npos ? std::nullopt : std::optional(input.substr(split + 1));

    if (auto s = settings::parseCommunicationSettings(pargen, "pargen.xml")) {
        const std::string written = settings::serializeCommunicationSettings(*s);
        auto again = settings::parseCommunicationSettings(written, "pargen.xml");
        if (!again || settings::serializeCommunicationSettings(*again) != written) std::abort();
    }
    if (network) {
        const mbus::NetworkRead read = mbus::parseNetwork(*network);
        const std::string written = mbus::serializeNetwork(read.value);
        const mbus::NetworkRead again = mbus::parseNetwork(written);
        if (!again.complete() || mbus::serializeNetwork(again.value) != written) std::abort();
        readGatewayTables(*network);
    }

    auto built = img::buildImagesFromText(pargen, network);
    if (built) {
        if (built->bank.size() > img::kImageBufferSize) std::abort();
        if (!img::decodeNetworkImage(built->bank, built->deviceSize == img::kSmallDevice)) std::abort();
        if (built->deviceSize == img::kSmallDevice) {
            auto param = img::decodeParameterImage(built->bank1K);
            if (!param || !param->checksumHolds()) std::abort();
        } else if (!built->bank1K.empty()) {
            std::abort();
        }
    }
    return 0;
}
