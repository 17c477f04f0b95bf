// Feeds `kelvaro dump`'s decoders with arbitrary bytes: both layouts of the
// network image and the parameter image. Any input must give either a
// decoded image or an error that names an offset.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/images/image_decoder.h"

namespace img = kelvaro::core::images;

namespace {

void expectOffsetInError(const kelvaro::core::Error& e) {
    if (e.message.rfind("offset ", 0) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto kind = img::detectImageKind(bytes); !kind) expectOffsetInError(kind.error());
    for (bool small : {false, true}) {
        auto image = img::decodeNetworkImage(bytes, small);
        if (!image) {
            expectOffsetInError(image.error());
            continue;
        }
        // What decoded accounts for every byte of the image.
        if (image->titleOffset + 1 + image->titleLength != size) std::abort();
    }
    if (auto param = img::decodeParameterImage(bytes); !param) expectOffsetInError(param.error());
    return 0;
}
