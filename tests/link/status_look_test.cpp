#include <gtest/gtest.h>

#include <string>

#include "link/update/status.h"

namespace kelvaro::link {
namespace {

constexpr StatusColour kBlack{0, 0, 0}, kWhite{255, 255, 255};

// What the sequence shows on each line in each situation is in
// SequenceTest; here, what holds for any code a line may be handed.
TEST(StatusLook, EveryCodeReadsAsTextOnABadgeOfAtLeastFourAndAHalfToOne) {
    for (int code = -1; code <= 13; ++code) {
        for (const StatusLook& look : {initStatus(code), firmwareStatus(code), projectStatus(code)}) {
            ASSERT_NE(look.text, nullptr) << code;
            EXPECT_FALSE(std::string(look.text).empty()) << code;
            const StatusColour text = badgeTextColour(look.colour);
            EXPECT_TRUE(text == kBlack || text == kWhite) << look.text;
            EXPECT_GE(contrastRatio(look.colour, text), 4.5) << look.text;
        }
    }
    // A code no line knows reads as an error, never as success.
    for (const StatusLook& look : {initStatus(-1), initStatus(99), firmwareStatus(99), projectStatus(99)})
        EXPECT_STREQ(look.text, "Error");
}

TEST(StatusLook, ContrastIsTheWcagRatio) {
    EXPECT_NEAR(contrastRatio(kBlack, kWhite), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(kWhite, kBlack), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(kBlack, kBlack), 1.0, 0.01);
    // Lime text on the light panel: why success is drawn as a badge.
    EXPECT_NEAR(contrastRatio(StatusColour{0, 255, 0}, StatusColour{240, 240, 240}), 1.2, 0.05);
    EXPECT_EQ(badgeTextColour(StatusColour{0, 255, 0}), kBlack);
    EXPECT_EQ(badgeTextColour(StatusColour{0, 0, 255}), kWhite);
}

TEST(StatusLook, PrintedLineIsCaptionBlankText) {
    EXPECT_EQ(statusLine("INIT :", initStatus(init_code::kOk)), "INIT : OK");
    EXPECT_EQ(statusLine("FIRMWARE :", firmwareStatus(stage_code::kWriteInProgress)),
              "FIRMWARE : Write in Progress...");
}

}  // namespace
}  // namespace kelvaro::link
