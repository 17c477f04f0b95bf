#include "core/images/image_builder.h"

namespace kelvaro::core::images {

Result<DeviceImages> buildImagesFromText(std::optional<std::string_view>, std::optional<std::string_view>) {
    return fail("Device images: not available yet");
}

Result<DeviceImages> buildImages(const std::filesystem::path&) {
    return fail("Device images: not available yet");
}

Result<void> writeImages(const std::filesystem::path&, const DeviceImages&) {
    return fail("Device images: not available yet");
}

}  // namespace kelvaro::core::images
