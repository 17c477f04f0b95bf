/*
 * Holds the wording of the image builder's and decoder's messages as constants. Most are fragments
 * that a caller joins with names and numbers, so their leading and trailing spaces, colons and
 * quotes are part of the contract. The string_view pieces are wrapped in std::string before being
 * joined with +, as the XML reader does, while the texts with a %s are complete format strings.
 */
#pragma once

#include <string_view>

// User-visible texts of the device image builder and decoder. Messages are
// assembled from these pieces; each names the file and what is wrong.
namespace kelvaro::core::images::messages {

// Follows the file name directly, hence the leading colon.
inline constexpr std::string_view kRootNotFirst =
    ": the file must begin with its root element, but something else (an XML declaration or a comment) "
    "stands before it";
// Ends with a space because the element's or attribute's name is appended at once.
inline constexpr std::string_view kElement = "element ";
inline constexpr std::string_view kAttribute = "attribute ";
inline constexpr std::string_view kIsMissing = " is missing";
// Opens a quotation that the caller closes: it appends the offending text and then a final quote
// mark.
inline constexpr std::string_view kNotAnInteger = " is not a decimal integer: \"";

// The length byte also counts the closing ';', so of its 255 characters 254 are left for the
// title.
inline constexpr std::string_view kTitleTooLong = "the title has ";
inline constexpr std::string_view kTitleLimit = " characters; the device image holds at most 254";
inline constexpr std::string_view kNodeTextTooLong = "the node text has ";
inline constexpr std::string_view kVifTextTooLong = "VIF_ASCII has ";
// Shared by node and VIF texts. Their lengths are one byte each and no closing character is added,
// so the full 255 is available.
inline constexpr std::string_view kTextLimit = " characters; the device image holds at most 255";
inline constexpr std::string_view kLargeDeviceLimit =
    " bytes; the large device holds at most 16384 bytes of network image";
// Begins after a number, as the large device's limit does; with kNetworkImageIs in front, the
// parts read "The network image (bank.bin) would be 16400 bytes; ...".
inline constexpr std::string_view kBufferLimit = " bytes; a device image holds at most 100000 bytes";
inline constexpr std::string_view kNetworkImageIs = "The network image (bank.bin) would be ";

// The folder's path belongs between this piece and the next; the spaces around it are already in
// the pieces.
inline constexpr std::string_view kNoBinFolder = "The folder ";
inline constexpr std::string_view kNoBinFolderEnd = " does not exist; the device images were not written";
inline constexpr std::string_view kBinNotAFolder = " is not a folder; the device images were not written";

// A write of the pair cut off between its renames, found before the images
// are read or sent. %s is the bin folder.
inline constexpr const char* kPairCompleted =
    "%s: a build of the device images had been cut off between bank.bin and bank1_K.bin; its writing was completed, "
    "so both come from that build";
// These are plain C strings because a printf-style format must end in a null character. Each takes
// exactly one string argument, and a literal percent sign added to the text would have to be
// doubled.
inline constexpr const char* kPairUndone =
    "%s: a build of the device images had been cut off between bank.bin and bank1_K.bin; both were put back as they "
    "were before it";
inline constexpr const char* kPairBeingWritten =
    "%s: a build is writing bank.bin and bank1_K.bin right now; they are not read until it has ended. Try again in a "
    "moment";
inline constexpr const char* kPairUnfinished =
    "%s: a build of the device images was cut off between bank.bin and bank1_K.bin, and its writing cannot be "
    "completed here, so the two files may come from different builds; they are not read. Build the project again "
    "where its folder can be written";

// Decoder. Every message begins with "offset N: ".
inline constexpr std::string_view kOffset = "offset ";
inline constexpr std::string_view kEmptyImage =
    "the file is empty (a project for any device size other than 1 writes bank1_K.bin with 0 bytes)";
inline constexpr std::string_view kTooShortToTell = "the file is too short to be a device image";
inline constexpr std::string_view kUnknownFirstWord = "the first word is ";
// The two numbers repeat header::kSize and kParameterImageFirstWord as plain text; changing either
// constant does not change this message.
inline constexpr std::string_view kUnknownFirstWordEnd =
    "; a network image (bank.bin) begins with 12, a parameter image (bank1_K.bin) with 125000";
// Joins a noun phrase such as kHeader with two numbers: "the header needs 12 bytes, but only 7
// remain".
inline constexpr std::string_view kNeeds = " needs ";
inline constexpr std::string_view kBytesButOnly = " bytes, but only ";
inline constexpr std::string_view kRemain = " remain";
inline constexpr std::string_view kExpected = "; expected ";
inline constexpr std::string_view kHeader = "the header";
// The pieces ending in "offset is" have no trailing space, unlike those ending in a colon, so the
// text joined to them must bring its own.
inline constexpr std::string_view kGroupTableOffsetIs = "the group table offset is";
inline constexpr std::string_view kSettingsOffsetOutside = "the settings block offset lies outside the image: ";
inline constexpr std::string_view kTitleOffsetOutside =
    "the title block offset lies before the settings block or outside the image: ";
inline constexpr std::string_view kTitleBlock = "the title block";
inline constexpr std::string_view kTrailingBytes = "bytes follow the end of the title block";
inline constexpr std::string_view kSettingsSize = "the settings block has ";
// The sizes follow from the layout: a head of 2 and a tail of 6 make 8, the five request time
// bytes make 13, and 0 means that there is no block.
inline constexpr std::string_view kSettingsSizeEnd = " bytes; it has 0, 8 or 13";
inline constexpr std::string_view kGroupRecord = "a group record";
// Nodes start where the group table ends, at 12 plus 8 for each group: 28 fits two groups, while
// 30 would cut a record.
inline constexpr std::string_view kBadFirstNodeOffset =
    "the first group's node offset does not end a whole group table: ";
inline constexpr std::string_view kGroupCount = "the settings block counts ";
inline constexpr std::string_view kGroupCountEnd = " groups; the group table ";
inline constexpr std::string_view kNodeOffsetIs = "the group's node offset is";
inline constexpr std::string_view kNodeRecords = "the group's node records";
inline constexpr std::string_view kVariableOffsetIs = "the node's variable offset is";
inline constexpr std::string_view kVariableRecords = "the node's variable records";
inline constexpr std::string_view kTextOffsetIs = "the node's text offset is";
inline constexpr std::string_view kNodeText = "the node text";
inline constexpr std::string_view kVifOffsetIs = "the variable's VIF text offset is";
inline constexpr std::string_view kVifText = "the VIF text";
// Blocks follow one another without a gap, so the end of the texts and the settings offset must
// agree.
inline constexpr std::string_view kGapBeforeSettings = "the texts end here, but the settings block begins at ";
// The 2048 is written out here and does not follow kParameterImageSize.
inline constexpr std::string_view kParameterSize = "a parameter image has 2048 bytes; this one has ";

}  // namespace kelvaro::core::images::messages
