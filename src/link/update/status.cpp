/*
 * Maps the numeric codes of the status lines to a text and a colour, and works out a readable text
 * colour for a badge. The firmware and project lookups handle the codes whose meaning is their own
 * first and leave the rest to one shared table. The functions keep no state, so a look depends
 * only on the code passed in.
 */
#include "link/update/status.h"

#include "link/update/messages.h"

#include <algorithm>
#include <cmath>

namespace kelvaro::link {

namespace {

constexpr StatusColour kBlack{0, 0, 0};
constexpr StatusColour kLime{0, 255, 0};
constexpr StatusColour kRed{255, 0, 0};
constexpr StatusColour kGrey{128, 128, 128};
constexpr StatusColour kGreen{0, 128, 0};
constexpr StatusColour kBlue{0, 0, 255};
constexpr StatusColour kYellow{255, 255, 0};

// Codes 0..7 of the two stage lines.
StatusLook stageCommon(int code, const char* fileNotFound) {
    // Only the file-not-found text differs between the two lines here, so the caller passes it in.
    // kStopped is 11, above the codes particular to either line, and can therefore be shared.
    switch (code) {
        case stage_code::kNotUsed: return {messages::kNotUsed, kGrey};
        case stage_code::kWaiting: return {messages::kWaiting, kBlack};
        case stage_code::kOk: return {messages::kOk, kLime};
        case stage_code::kWriteInProgress: return {messages::kWriteInProgress, kGreen};
        case stage_code::kReadInProgress: return {messages::kReadInProgress, kBlue};
        case stage_code::kError: return {messages::kError, kRed};
        case stage_code::kErrorAfterRead: return {messages::kErrorAfterRead, kRed};
        case stage_code::kFileNotFound: return {fileNotFound, kRed};
        case stage_code::kStopped: return {messages::kStopped, kRed};
        // Reached by codes the line does not know, such as 10 on the firmware line; grey sets them
        // apart from a red kError.
        default: return {messages::kError, kGrey};
    }
}

}  // namespace

StatusLook initStatus(int code) {
    switch (code) {
        case init_code::kWaiting: return {messages::kWaiting, kBlack};
        case init_code::kOk: return {messages::kOk, kLime};
        case init_code::kDeviceNotFound: return {messages::kDeviceNotFound, kRed};
        case init_code::kProtection: return {messages::kProtection, kRed};
        case init_code::kStopped: return {messages::kStopped, kRed};
        default: return {messages::kError, kGrey};
    }
}

StatusLook firmwareStatus(int code) {
    if (code == stage_code::kFirmwareProtection) {
        return {messages::kProtection, kRed};
    }
    if (code == stage_code::kFirmwareDeviceNotFound) {
        return {messages::kDeviceNotFound, kRed};
    }
    return stageCommon(code, messages::kFirmwareNotFound);
}

// Codes 8 and 9 mean something else here than on the firmware line, so they must be caught before
// the shared table, which has no case for them.
StatusLook projectStatus(int code) {
    if (code == stage_code::kProjectEraseMemory) {
        return {messages::kEraseMemory, kYellow};
    }
    if (code == stage_code::kProjectProtection) {
        return {messages::kProtection, kRed};
    }
    if (code == stage_code::kProjectDeviceNotFound) {
        return {messages::kDeviceNotFound, kRed};
    }
    return stageCommon(code, messages::kProjectNotFound);
}

namespace {

// Undoes the sRGB gamma of each channel, then weights the channels. The weights add up to 1, so
// black gives 0 and white 1.
double relativeLuminance(const StatusColour& c) {
    auto channel = [](std::uint8_t value) {
        const double v = value / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
}

}  // namespace

double contrastRatio(const StatusColour& a, const StatusColour& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Taking max and min makes the order of the arguments irrelevant; the 0.05 keeps the divisor
    // above zero for black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

StatusColour badgeTextColour(const StatusColour& badge) {
    constexpr StatusColour kWhite{255, 255, 255};
    // kGreen has a luminance of about 0.154: black reaches 4.1 and white 5.1, so white wins. A tie
    // goes to black.
    return contrastRatio(badge, kBlack) >= contrastRatio(badge, kWhite) ? kBlack : kWhite;
}

std::string statusLine(const char* caption, const StatusLook& look) {
    // Only a blank is added, so the caption must bring its own colon.
    return std::string(caption) + " " + look.text;
}

}  // namespace kelvaro::link
