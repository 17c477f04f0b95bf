#pragma once

#include <string_view>

// User-visible texts of the device image builder and decoder. Messages are
// assembled from these pieces; each names the file and what is wrong.
namespace kelvaro::core::images::messages {

inline constexpr std::string_view kNotWellFormed = " is not well-formed XML: ";
inline constexpr std::string_view kAtOffset = " at offset ";
inline constexpr std::string_view kRootNotFirst =
    ": the file must begin with its root element, but something else (an XML declaration or a comment) "
    "stands before it";
inline constexpr std::string_view kElement = "element ";
inline constexpr std::string_view kAttribute = "attribute ";
inline constexpr std::string_view kIsMissing = " is missing";
inline constexpr std::string_view kNotAnInteger = " is not a decimal integer: \"";

inline constexpr std::string_view kTitleTooLong = "the title has ";
inline constexpr std::string_view kTitleLimit = " characters; the device image holds at most 254";
inline constexpr std::string_view kNodeTextTooLong = "the node text has ";
inline constexpr std::string_view kVifTextTooLong = "VIF_ASCII has ";
inline constexpr std::string_view kTextLimit = " characters; the device image holds at most 255";
inline constexpr std::string_view kLargeDeviceLimit =
    " bytes; the large device holds at most 16384 bytes of network image";
inline constexpr std::string_view kBufferLimit = " bytes; a device image holds at most 100000 bytes";
inline constexpr std::string_view kNetworkImageIs = "The network image (bank.bin) would be ";

inline constexpr std::string_view kNoBinFolder = "The folder ";
inline constexpr std::string_view kNoBinFolderEnd = " does not exist; the device images were not written";

}  // namespace kelvaro::core::images::messages
