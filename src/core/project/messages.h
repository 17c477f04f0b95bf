#pragma once

// Texts of the project check. Placeholders are filled by formatText, in
// order.
namespace kelvaro::core::project::messages {

// Starts every problem of the device images.
inline constexpr const char* kImageProblem = "device images: ";
// The bin folder's path follows kImageProblem.
inline constexpr const char* kNoBin = "%s: the folder does not exist, so the images cannot be written";
inline constexpr const char* kBinNotAFolder = "%s: this is not a folder, so the images cannot be written";

// Select_Device as typed, how the settings dialog and the M-Bus editor take
// it ("small" or "large"), and the device size Update Device builds for.
inline constexpr const char* kSelectDeviceReadDifferently =
    "pargen.xml: Select_Device \"%s\" is read differently: the settings dialog shows the %s device, the M-Bus "
    "editor the %s device, and Update Device builds for device size %d; write 0 (large) or 1 (small)";
inline constexpr const char* kSmall = "small";
// A project without pargen.xml builds, with no settings in its image.
inline constexpr const char* kNoSettingsFile =
    "pargen.xml does not exist: the device gets an empty settings block (\"Set Communication\" and OK write the "
    "defaults)";
inline constexpr const char* kLarge = "large";

}  // namespace kelvaro::core::project::messages
