#pragma once

#include <cstdint>
#include <string>

namespace kelvaro::link {

struct StatusColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const StatusColour&, const StatusColour&) = default;
};

// Text and font colour of one status line.
struct StatusLook {
    const char* text;
    StatusColour colour;
};

// The codes of the three status lines of the automatic update.
namespace init_code {
inline constexpr int kWaiting = 0, kOk = 1, kDeviceNotFound = 2, kProtection = 3, kError = 4;
// The update was stopped before the device was accepted.
inline constexpr int kStopped = 5;
}
namespace stage_code {
// Shared by the FIRMWARE and PROJECT lines up to 7.
inline constexpr int kNotUsed = 0, kWaiting = 1, kOk = 2, kWriteInProgress = 3,
                     kReadInProgress = 4, kError = 5, kErrorAfterRead = 6, kFileNotFound = 7;
inline constexpr int kFirmwareProtection = 8;
inline constexpr int kProjectEraseMemory = 8, kProjectProtection = 9;
// The device did not answer: all three lines say so.
inline constexpr int kFirmwareDeviceNotFound = 9;
inline constexpr int kProjectDeviceNotFound = 10;
// The update was stopped while this line's stage was under way.
inline constexpr int kStopped = 11;
}  // namespace stage_code

StatusLook initStatus(int code);
StatusLook firmwareStatus(int code);
StatusLook projectStatus(int code);

// Contrast of two colours as the WCAG defines it: 1 (none) to 21 (black on
// white). Text wants at least 4.5.
double contrastRatio(const StatusColour& a, const StatusColour& b);

// Black or white, whichever reads better on a badge of the given colour;
// the better of the two always reaches 4.5.
StatusColour badgeTextColour(const StatusColour& badge);

// "INIT : OK": the caption, a blank and the text, as printed on standard
// output for every change of a line.
std::string statusLine(const char* caption, const StatusLook& look);

}  // namespace kelvaro::link
